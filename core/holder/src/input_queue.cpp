#include "tarv/holder/input_queue.hpp"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace tarv::holder {

InputQueue::InputQueue() = default;

void InputQueue::write_directly(int master) {
  std::lock_guard lock(mutex_);
  master_ = master;
}

void InputQueue::send(std::string bytes) {
  const auto n = bytes.size();
  std::lock_guard lock(mutex_);
  if (!writer_alive_ || closed_) {
    queued_.fetch_sub(n);
    return;
  }
  if (master_ >= 0 && chunks_.empty() && !writing_) {
    // Nothing is ahead of these bytes: they go to the program now. The
    // PTY is non-blocking, so this never waits; a write error is left for
    // the writer thread to meet with the rest.
    std::size_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(master_, bytes.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
    queued_.fetch_sub(done);
    if (done == n) return;
    bytes.erase(0, done);
  }
  chunks_.push_back(std::move(bytes));
  ready_.notify_one();
}

Status InputQueue::automatic(std::string bytes) {
  std::uint64_t now = queued_.load();
  do {
    if (now + bytes.size() > max_queued_input) return fail("holder_input_budget_exceeded");
  } while (!queued_.compare_exchange_weak(now, now + bytes.size()));
  send(std::move(bytes));
  return {};
}

InputQueue::Admission InputQueue::user(std::string bytes) {
  if (rejecting_.load()) {
    if (queued_.load() != 0) return Admission::dropped;
    rejecting_.store(false);
  }
  std::uint64_t now = queued_.load();
  do {
    if (now + bytes.size() > max_user_input) {
      rejecting_.store(true);
      return Admission::refused;
    }
  } while (!queued_.compare_exchange_weak(now, now + bytes.size()));
  send(std::move(bytes));
  return Admission::accepted;
}

std::optional<std::string> InputQueue::next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
  if (chunks_.empty()) return std::nullopt;
  auto chunk = std::move(chunks_.front());
  chunks_.pop_front();
  writing_ = true;
  return chunk;
}

void InputQueue::written(std::size_t n) {
  std::lock_guard lock(mutex_);
  writing_ = false;
  queued_.fetch_sub(n);
}

void InputQueue::writer_ended() {
  std::lock_guard lock(mutex_);
  writer_alive_ = false;
  writing_ = false;
  for (const auto& c : chunks_) queued_.fetch_sub(c.size());
  chunks_.clear();
}

void InputQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  ready_.notify_all();
}

void pty_writer(std::shared_ptr<InputQueue> queue, int master) {
  while (auto chunk = queue->next()) {
    std::string_view rest(*chunk);
    bool failed = false;
    while (!rest.empty()) {
      const ssize_t n = ::write(master, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd p{master, POLLOUT, 0};
          ::poll(&p, 1, 100);
          continue;
        }
        failed = true;
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    queue->written(chunk->size());
    if (failed) break;
  }
  queue->writer_ended();
}

}  // namespace tarv::holder
