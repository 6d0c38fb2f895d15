#pragma once
// One WebSocket connection to the relay: a "wss" endpoint over TLS checked
// against the system's trust store and the host name, a "ws" endpoint in
// the clear only to a loopback address. Pings from the relay are answered
// by the WebSocket layer; every control frame counts as a sign of life.
// All operations run on the service's worker; one read and one write may
// be outstanding at a time.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tarv/server/error.hpp"

namespace tarv::server {

// The parts of a relay URL.
struct RelayUrl {
  bool tls = true;
  std::string host;  // without brackets
  std::string port;
  std::string target;  // path and query, at least "/"
};

// "ws" only to 127.0.0.0/8, ::1 or "localhost"; other schemes are refused.
Result<RelayUrl> parse_relay_url(std::string_view url);

// Percent-encodes everything but the unreserved characters of RFC 3986.
std::string percent_encode(std::string_view text);

struct RelayMessage {
  enum class Kind { text, binary };
  Kind kind = Kind::text;
  std::string data;
};

class RelaySocket {
 public:
  virtual ~RelaySocket() = default;

  // Connects and completes the opening handshake within `limit`; errors
  // are "remote_relay_unreachable" with the cause below.
  static boost::asio::awaitable<Result<std::unique_ptr<RelaySocket>>> open(
      const std::string& url, std::chrono::milliseconds limit);

  // The next text or binary message. A close from the relay or the end of
  // the connection is "closed"; otherwise the WebSocket error's text.
  virtual boost::asio::awaitable<Result<RelayMessage>> read() = 0;
  virtual boost::asio::awaitable<Result<void>> write(RelayMessage::Kind kind,
                                                     std::string_view data) = 0;
  virtual boost::asio::awaitable<Result<void>> ping() = 0;
  // A close message without a code.
  virtual boost::asio::awaitable<void> close() = 0;
  // Drops the connection at once; pending operations fail.
  virtual void kill() = 0;

  // When the last frame of any kind (data or control) arrived.
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  // Called for each ping, pong and close frame received.
  std::function<void()> on_control;
};

// Calls `expire` once `limit` has passed, unless dropped first. Used to end
// an operation that took too long by killing its connection.
class Deadline {
 public:
  Deadline(const boost::asio::any_io_executor& ex, std::chrono::milliseconds limit,
           std::function<void()> expire);
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline();
  bool expired() const { return *expired_; }

 private:
  boost::asio::steady_timer timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<bool> expired_ = std::make_shared<bool>(false);
};

// Kills `socket` once nothing at all has arrived on it for `limit`; every
// message or control frame starts the wait afresh.
class IdleWatch {
 public:
  IdleWatch(const boost::asio::any_io_executor& ex, RelaySocket& socket,
            std::chrono::milliseconds limit);
  IdleWatch(const IdleWatch&) = delete;
  IdleWatch& operator=(const IdleWatch&) = delete;
  ~IdleWatch();
  bool expired() const { return *expired_; }

 private:
  void arm();

  boost::asio::steady_timer timer_;
  RelaySocket& socket_;
  std::chrono::milliseconds limit_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<bool> expired_ = std::make_shared<bool>(false);
};

}  // namespace tarv::server
