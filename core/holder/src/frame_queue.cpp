#include "tarv/holder/frame_queue.hpp"

#include <sys/socket.h>

#include "tarv/protocol/frame_io.hpp"

namespace tarv::holder {

bool FrameQueue::try_push(protocol::Frame frame) {
  std::lock_guard lock(mutex_);
  if (closed_ || frames_.size() + reserved_ >= capacity_) return false;
  frames_.push_back(std::move(frame));
  changed_.notify_all();
  return true;
}

FrameQueue::Reserve FrameQueue::reserve(std::size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const bool ready = changed_.wait_for(
      lock, limit, [&] { return closed_ || frames_.size() + reserved_ + n <= capacity_; });
  if (closed_) return Reserve::closed;
  if (!ready) return Reserve::timed_out;
  reserved_ += n;
  return Reserve::reserved;
}

bool FrameQueue::push_reserved(protocol::Frame frame, bool take_turn) {
  std::lock_guard lock(mutex_);
  if (reserved_ > 0) --reserved_;
  if (closed_) return false;
  frames_.push_back(std::move(frame));
  if (take_turn && link_ >= 0 && !turn_ && !kicked_) {
    turn_ = true;
    return true;
  }
  changed_.notify_all();
  return false;
}

void FrameQueue::release(std::size_t n) {
  std::lock_guard lock(mutex_);
  reserved_ -= std::min(n, reserved_);
  changed_.notify_all();
}

std::optional<protocol::Frame> FrameQueue::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return kicked_ || closed_ || (!frames_.empty() && !turn_); });
  if (kicked_ || closed_) return std::nullopt;
  turn_ = link_ >= 0;
  auto frame = std::move(frames_.front());
  frames_.pop_front();
  changed_.notify_all();
  return frame;
}

std::optional<protocol::Frame> FrameQueue::next_in_turn() {
  std::lock_guard lock(mutex_);
  if (kicked_ || closed_ || frames_.empty()) {
    turn_ = false;
    changed_.notify_all();
    return std::nullopt;
  }
  auto frame = std::move(frames_.front());
  frames_.pop_front();
  changed_.notify_all();
  return frame;
}

void FrameQueue::end_turn() {
  std::lock_guard lock(mutex_);
  turn_ = false;
  changed_.notify_all();
}

void FrameQueue::wait_turn_free() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !turn_; });
}

void write_in_turn(FrameQueue& queue, std::optional<protocol::Frame> first) {
  for (auto frame = std::move(first); frame; frame = queue.next_in_turn()) {
    const bool exit_notice = frame->channel == 1 && frame->kind == protocol::frame_kind::close;
    if (!protocol::write_frame(queue.link(), *frame) || exit_notice) {
      queue.close();
      ::shutdown(queue.link(), SHUT_RD);
      queue.end_turn();
      return;
    }
  }
}

void FrameQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  frames_.clear();
  changed_.notify_all();
}

void FrameQueue::kick() {
  std::lock_guard lock(mutex_);
  kicked_ = true;
  changed_.notify_all();
}

bool FrameQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool FrameQueue::wait_closed(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return closed_; });
}

}  // namespace tarv::holder
