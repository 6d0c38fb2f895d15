#pragma once
// The link to the relay through which paired phones reach the service: one
// host link while it is wanted (a phone is paired or an offer is open),
// with the proof of the host key, keep-alive pings, push forwarding and the
// hand-off of each arriving phone to a sealed phone session of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "phone_link/relay_socket.hpp"
#include "tarv/json/value.hpp"
#include "tarv/remote/key.hpp"
#include "tarv/server/error.hpp"

namespace tarv::phone {
class Remote;
}

namespace tarv::server {

class Core;

namespace remote_link {

// A positive millisecond count from the environment variable `name`
// (digits, one leading "+" allowed), else nothing.
std::optional<std::chrono::milliseconds> env_duration_ms(const char* name);

// The host's public key in standard base64 with "+", "/" and "=" escaped.
std::string key_query(const remote::Key& host);

// The relay's timings: ping interval, dead limit and the short limit.
struct Timing {
  std::chrono::milliseconds ping{15000};
  std::chrono::milliseconds dead{35000};
  std::chrono::milliseconds shortl{10000};
  std::chrono::milliseconds phone_silence{70000};
  static Timing from_environment();
};

// The back-off delay after `failures` consecutive failures (0 = first).
std::chrono::milliseconds backoff(unsigned failures);

// The next text message parsed as JSON; "remote_relay_silent" when nothing
// at all arrives within 20 s, "remote_relay_closed" when the relay closes.
boost::asio::awaitable<Result<json::Value>> next_text(RelaySocket& socket);
// The next binary message; "remote_phone_silent" / "remote_phone_closed".
boost::asio::awaitable<Result<std::string>> next_binary(RelaySocket& socket,
                                                        std::chrono::milliseconds limit);
// Answers the relay's challenge with the proof of the host key.
boost::asio::awaitable<Result<void>> prove(RelaySocket& socket, const remote::Key& host);

// The link task; `stop` ends it (from the worker).
class Link : public std::enable_shared_from_this<Link> {
 public:
  static std::shared_ptr<Link> start(std::shared_ptr<Core> core);
  ~Link();
  void stop();

  struct State;

 private:
  explicit Link(std::shared_ptr<Core> core);
  std::shared_ptr<State> state_;
};

// One phone's session on its own data connection ("conn" from the relay).
// Awaited, so its arguments are references (g++ 12 may destroy a by-value
// argument of an awaited call twice).
boost::asio::awaitable<Result<void>> phone(const std::shared_ptr<Core>& core,
                                           const std::shared_ptr<phone::Remote>& remote,
                                           const std::string& conn,
                                           std::chrono::milliseconds silence);

}  // namespace remote_link
}  // namespace tarv::server
