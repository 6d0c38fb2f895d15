#pragma once
// The writing end of one connection: the bridge's standard input pipe (our
// end non-blocking), or, once the bridge has handed its connection over,
// the service's socket itself. A frame is written from the caller's own
// thread when nothing handed to the writer thread before it is still
// unwritten and the end takes it whole at once (a frame of at most
// PIPE_BUF bytes encoded, which a pipe takes whole or not at all, and a
// Unix stream socket too: it queues such a write as one buffer); any other
// frame goes through the writer thread's queue, which keeps the order and
// waits for room.

#include <cstddef>
#include <memory>
#include <mutex>
#include <system_error>

#include "bridge_process.hpp"
#include "tarv/protocol/frame.hpp"

namespace tarv::client {

class BridgeInput {
 public:
  explicit BridgeInput(UniqueFd fd) : fd_(std::move(fd)) {}

  enum class Direct { written, queue };
  // Writes `frame` now when that keeps the order and needs no wait; `queue`
  // when the caller must hand it to the writer thread instead (a failed
  // write is met there again and reported by the writer).
  Direct write_now(const protocol::Frame& frame);

  // Hands frames to the writer thread: `hand` runs under the order lock
  // and says how many new items the queue took (a frame folded into a
  // queued one, or refused, counts nothing).
  template <class Hand>
  auto hand_over(Hand&& hand) {
    std::lock_guard lock(order_);
    std::size_t counted = 0;
    auto result = hand(counted);
    handed_ += counted;
    return result;
  }

  // The writer thread's blocking write of a handed frame, which it then
  // counts as done.
  std::error_code write_handed(const protocol::Frame& frame);

  // From now on frames go to the service's socket, and the bridge's pipe
  // closes. Only while nothing handed to the writer is unwritten (false
  // otherwise: the pipe stays).
  bool use_socket(std::shared_ptr<UniqueFd> socket);

  // Ends the socket both ways, so that a writer waiting for room and the
  // reader wake at once; a pipe ends with the bridge that holds its other
  // end.
  void shut_down();

 private:
  mutable std::mutex order_;
  UniqueFd fd_;                       // the pipe, until the socket is ours
  std::shared_ptr<UniqueFd> socket_;  // shared with the reader
  std::size_t handed_ = 0;            // handed to the writer thread, not yet written
};

}  // namespace tarv::client
