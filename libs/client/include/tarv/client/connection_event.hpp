#pragma once
// The client's connection states and what a connection subscriber receives
// when one changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::client {

enum class ConnectionState { Connecting, Ready, Disconnected };

// "Connecting", "Ready", "Disconnected".
std::string_view debug_name(ConnectionState state);

struct ConnectionEvent {
  std::uint64_t generation = 0;
  ConnectionState state = ConnectionState::Disconnected;
  // The instance id of the pinned hello; none before the first accepted one.
  std::optional<std::string> core_instance_id;
  // Why the connection went down; only on events raised by a teardown.
  std::optional<std::string> reason;

  friend bool operator==(const ConnectionEvent&, const ConnectionEvent&) = default;
};

}  // namespace tarv::client
