/*
 * Holds input for the terminal until its descriptor accepts it, in the order it came. Both
 * automatic() and user() check a limit against the same queued_ count, then pass the bytes to
 * send(), and flush() writes until the descriptor would block.
 */
#include "tarv/holder/input_queue.hpp"

#include <unistd.h>

#include <cerrno>

#include "tarv/protocol/key_probe.hpp"

namespace tarv::holder {

void InputQueue::send(std::string bytes) {
  if (broken_ || bytes.empty()) return;
  queued_ += bytes.size();
  chunks_.push_back(std::move(bytes));
  // Behind older bytes the chunk waits its turn; alone, it goes now.
  if (chunks_.size() == 1) flush();
}

void InputQueue::flush() {
  if (master_ < 0) return;
  while (!chunks_.empty()) {
    const std::string& front = chunks_.front();
    const ssize_t w = ::write(master_, front.data() + written_, front.size() - written_);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;
      // Any other error is final: the backlog is dropped and send() ignores later bytes.
      broken_ = true;
      queued_ = 0;
      chunks_.clear();
      written_ = 0;
      return;
    }
    protocol::key_probe::stamp("holder.pty");
    written_ += static_cast<std::size_t>(w);
    queued_ -= static_cast<std::size_t>(w);
    if (written_ == front.size()) {
      chunks_.pop_front();
      written_ = 0;
    }
  }
}

std::string InputQueue::take() {
  if (chunks_.empty()) return {};
  std::string chunk = std::move(chunks_.front());
  chunks_.pop_front();
  // flush() already took the written part off queued_, so it is cut before the subtraction: with 4
  // of 10 bytes written, both the result and the reduction are 6.
  chunk.erase(0, written_);
  written_ = 0;
  queued_ -= chunk.size();
  return chunk;
}

Status InputQueue::automatic(std::string bytes) {
  if (queued_ + bytes.size() > max_queued_input) return fail("holder_input_budget_exceeded");
  send(std::move(bytes));
  return {};
}

InputQueue::Admission InputQueue::user(std::string bytes) {
  // After one refusal, input is dropped until the queue has fully drained, not merely until there
  // is room again.
  if (rejecting_) {
    if (queued_ != 0) return Admission::dropped;
    rejecting_ = false;
  }
  if (queued_ + bytes.size() > max_user_input) {
    rejecting_ = true;
    return Admission::refused;
  }
  send(std::move(bytes));
  return Admission::accepted;
}

}  // namespace tarv::holder
