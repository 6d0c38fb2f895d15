#pragma once
// One controller's bounded queue of outgoing frames (128), with the kick
// that tells its writer to stop. The PTY reader reserves slots before it
// reads, so a controller that stops reading stalls output instead of
// letting it pile up.
//
// The link has one writing turn. Whoever holds it writes the queued frames
// in order until none is left: the link writer thread for the welcome and
// for frames other threads publish, the PTY reader for its own output when
// the link is idle, so program output reaches the socket from the thread
// that read it, with no wake-up of the writer in between.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "tarv/protocol/frame.hpp"

namespace tarv::holder {

inline constexpr std::size_t frame_queue_capacity = 128;

class FrameQueue {
 public:
  enum class Reserve { reserved, closed, timed_out };

  explicit FrameQueue(std::size_t capacity = frame_queue_capacity) : capacity_(capacity) {}
  // A queue of the link `link`; the writing turn starts with the link
  // writer thread, whose welcome goes first.
  FrameQueue(std::size_t capacity, int link) : capacity_(capacity), link_(link), turn_(true) {}

  // Enqueues when a slot is free; false when full or closed.
  bool try_push(protocol::Frame frame);
  // Waits until n slots are free and holds them, at most `limit`.
  Reserve reserve(std::size_t n, std::chrono::milliseconds limit);
  // Uses one held slot. With `take_turn`, a free writing turn of a queue
  // with a link is taken instead of waking the writer; true when taken.
  bool push_reserved(protocol::Frame frame, bool take_turn = false);
  // Gives held slots back.
  void release(std::size_t n);
  // Waits for the next frame and the free turn, and takes both; none once
  // kicked or closed.
  std::optional<protocol::Frame> pop();
  // With the turn held: the next frame, or none (the turn given back) when
  // nothing waits or the queue was kicked or closed.
  std::optional<protocol::Frame> next_in_turn();
  // Gives the turn back without looking for more.
  void end_turn();
  // Waits until nobody holds the turn: the link's descriptor may go.
  void wait_turn_free();
  int link() const { return link_; }
  // The receiving side ended: nothing more is accepted.
  void close();
  // Asks the receiving side to end.
  void kick();
  bool closed() const;
  // Waits until closed, at most `limit`; true when closed.
  bool wait_closed(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<protocol::Frame> frames_;
  std::size_t capacity_;
  std::size_t reserved_ = 0;
  int link_ = -1;
  bool turn_ = false;
  bool closed_ = false;
  bool kicked_ = false;
};

// With `queue`'s turn held: writes `first` and every frame queued after it
// to the link, then gives the turn back. A failed write or the exit notice
// closes the queue and stops the command loop's reads.
void write_in_turn(FrameQueue& queue, std::optional<protocol::Frame> first);

}  // namespace tarv::holder
