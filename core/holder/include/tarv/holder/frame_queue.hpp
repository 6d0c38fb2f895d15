#pragma once
// One controller's bounded queue of outgoing frames (128), with the kick
// that tells its writer to stop. The PTY reader reserves slots before it
// reads, so a controller that stops reading stalls output instead of
// letting it pile up.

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

  // Enqueues when a slot is free; false when full or closed.
  bool try_push(protocol::Frame frame);
  // Waits until n slots are free and holds them, at most `limit`.
  Reserve reserve(std::size_t n, std::chrono::milliseconds limit);
  // Uses one held slot.
  void push_reserved(protocol::Frame frame);
  // Gives held slots back.
  void release(std::size_t n);
  // The next frame; none once kicked or closed.
  std::optional<protocol::Frame> pop();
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
  bool closed_ = false;
  bool kicked_ = false;
};

}  // namespace tarv::holder
