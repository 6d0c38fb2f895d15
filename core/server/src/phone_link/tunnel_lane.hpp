#pragma once
// One port tunnel of a connection: a TCP stream to a port on the loopback
// interface, carried as frames on one channel of the connection. Towards
// the client the lane sends no more than the credit the client granted;
// the client's own frames wait in a queue of at most 64. Everything here
// runs on the service's worker.

#include <cstdint>
#include <deque>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "rpc/out.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/server/error.hpp"
#include "worker/signal.hpp"

namespace tarv::server {

class TunnelLane {
 public:
  static constexpr std::uint64_t initial_credit = 262'144;
  static constexpr std::uint64_t max_credit = 1'048'576;
  static constexpr std::size_t queue_capacity = 64;
  static constexpr std::size_t frame_bytes = 16'384;

  // Connects to `port` (127.0.0.1, then ::1) and answers `request_id`
  // through `out` itself, with the channel or "remote_tunnel_connect_failed".
  static std::unique_ptr<TunnelLane> start(const boost::asio::any_io_executor& ex,
                                           std::uint16_t port, std::uint32_t channel,
                                           json::Value request_id, std::shared_ptr<Out> out);
  TunnelLane(const TunnelLane&) = delete;
  TunnelLane& operator=(const TunnelLane&) = delete;
  // Stops the lane unless it was detached.
  ~TunnelLane();

  // Adds to the credit; "invalid_credit" above 1 MiB or on overflow.
  Result<void> credit(std::uint32_t amount);

  enum class Push { queued, full, closed };
  // A data or close frame of the client, queued without waiting.
  Push push(protocol::Frame frame);
  // The client closed the tunnel: the lane writes what is queued, then ends.
  void detach();
  // Sets the closed flag and stops the lane's task.
  void close();
  // The connection's writer made room: a lane waiting to send goes on.
  void space_freed();
  bool finished() const;

  struct State;

 private:
  explicit TunnelLane(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
  bool detached_ = false;
};

}  // namespace tarv::server
