#pragma once
// What the window says when it cannot connect to the service: the reason
// the service or its bridge gave, in Chinese, with what the user can do
// about it. Pure: reads its arguments only.

#include <filesystem>
#include <string>

#include "tarv/client/error.hpp"

namespace tarv::client {

// The status text for a failed connection attempt to the service of
// `data_dir`. Every text ends by naming the "重新连接" button the window
// shows while it has no connection.
std::string connect_failure_text(const Error& error, const std::filesystem::path& data_dir);

}  // namespace tarv::client
