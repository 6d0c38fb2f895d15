#pragma once
// Where one connection's bytes travel: through the bridge's pipes until the
// bridge hands over its connected socket to the service, through that
// socket afterwards (tarv/protocol/bridge_handover.hpp). The attempt's
// thread asks for the socket once the service has accepted the hello; the
// reader thread, which meets the end of the bridge's output when the bridge
// lets go, waits here for that outcome so that it reads on from the socket,
// in the middle of a frame if the cut fell there.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "bridge_process.hpp"
#include "tarv/client/error.hpp"

namespace tarv::client {

class LinkSwitch {
 public:
  explicit LinkSwitch(UniqueFd handover) : handover_(std::move(handover)) {}

  // Asks the bridge for its socket, waiting up to `limit` for the answer.
  // None when the bridge offered no hand-over (an older bridge) or declined
  // it: the copying goes on. An error when it ended or did not answer.
  // The caller has nothing of its own on the way to the bridge.
  Result<std::shared_ptr<UniqueFd>> take(std::chrono::milliseconds limit);

  // After `take` gave a socket, one of these: the writing side uses it and
  // the reader may read from it once the bridge's output has ended; or it
  // could not be used, and that output's end is the connection's.
  void handed(std::shared_ptr<UniqueFd> socket);
  void unused();

  // The reader, at the end of the bridge's output: the socket to read on
  // from when a hand-over ended that output, none when the bridge ended.
  std::shared_ptr<UniqueFd> after_output_end();

  // Whether the connection has gone over to the socket.
  bool direct() const;

  // Our end of the hand-over pair: once the socket is ours, the bridge's
  // end of it is the one sign of the bridge's end.
  int watch_fd() const { return handover_.get(); }

 private:
  enum class State { relay, asked, handed };
  void settle(State state, std::shared_ptr<UniqueFd> socket);

  UniqueFd handover_;
  mutable std::mutex mutex_;
  std::condition_variable settled_;
  State state_ = State::relay;
  std::shared_ptr<UniqueFd> socket_;
};

}  // namespace tarv::client
