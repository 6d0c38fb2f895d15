#pragma once
// What the window says when it cannot connect to the service: the reason
// the service or its bridge gave, in Chinese, with what the user can do
// about it. Pure: reads its arguments only.

#include <filesystem>
#include <optional>
#include <string>

#include "tarv/client/connection_event.hpp"
#include "tarv/client/error.hpp"

namespace tarv::client {

// The status text for a failed connection attempt to the service of
// `data_dir`. Every text ends by naming the "重新连接" button the window
// shows while it has no connection.
std::string connect_failure_text(const Error& error, const std::filesystem::path& data_dir);

// The status text while a lost connection is down (`Disconnected`) or
// being made again (`Connecting`): why the latest attempt failed when that
// is known (`explanation`), else what the client is doing about it.
std::string recovery_status_text(ConnectionState state,
                                 const std::optional<std::string>& explanation);

}  // namespace tarv::client
