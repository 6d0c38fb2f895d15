/*
 * Queues frames for a connection's writer and, for small terminal output, tries the socket first.
 * An offering thread takes the mutex, sends or queues, and wakes the writer after letting go of
 * it. The writer then calls `take`, writes the batch and calls `written`, which allows sending at
 * once again. Closing takes the socket away from the offering threads, wakes the writer and runs
 * `on_closed` on the worker.
 */
#include "rpc/out.hpp"
#include "tarv/protocol/key_probe.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include <boost/asio/post.hpp>

namespace tarv::server {

Out::Out(const boost::asio::any_io_executor& ex)
    : writer_wake(ex), ex_(ex), worker_(std::this_thread::get_id()) {}

void Out::on_worker_do(std::function<void()> f) {
  if (on_worker()) {
    f();
    return;
  }
  auto weak = weak_from_this();
  if (weak.expired()) return;  // an Out that nobody shares has no other thread
  boost::asio::post(ex_, [weak, f = std::move(f)] {
    if (auto self = weak.lock()) f();
  });
}

void Out::wake_writer() {
  if (on_worker()) {
    writer_wake.notify();
    return;
  }
  // One posted wake-up at a time is enough: the writer takes everything
  // that waits when it runs.
  if (wake_posted_.exchange(true, std::memory_order_acq_rel)) return;
  on_worker_do([this] {
    // Cleared before the notify, so a frame queued from here on posts a wake-up of its own instead
    // of relying on this one.
    wake_posted_.store(false, std::memory_order_release);
    writer_wake.notify();
  });
}

Result<void> Out::control(protocol::Frame frame) {
  const std::size_t size = frame.payload.size();
  bool queued = false;
  {
    std::lock_guard lock(mutex);
    if (!closed() && control_bytes + size <= control_budget) {
      control_bytes += size;
      control_queue.push_back(std::move(frame));
      queued = true;
    }
  }
  if (queued) {
    wake_writer();
    return {};
  }
  if (!closed()) {
    std::fputs("desktop connection closed: control queue over 16 MiB\n", stderr);
    set_closed();
  }
  return fail("connection_control_limit");
}

void Out::write_directly(int fd) {
  std::lock_guard lock(mutex);
  if (!closed()) direct_fd_ = fd;
}

bool Out::send_now_locked(const protocol::Frame& frame) {
  // Going ahead of the writer must not reorder output: a batch taken but unwritten, a cut frame's
  // rest or a queued frame sends this one to the queue too.
  if (direct_fd_ < 0 || writer_busy_ || !unsent_.empty() || !control_queue.empty() ||
      !stream_queue.empty() || frame.payload.size() > direct_limit)
    return false;
  auto encoded = protocol::encode(frame);
  if (!encoded) return false;  // the writer meets the refusal and closes
  ssize_t n;
  do {
    // The mutex is held here, so the call must not block; MSG_NOSIGNAL turns a vanished peer into
    // an error return instead of SIGPIPE.
    n = ::send(direct_fd_, encoded->data(), encoded->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;  // no room (or a failure the writer meets): queued
  const auto sent = static_cast<std::size_t>(n);
  if (sent < encoded->size()) {
    // The rest goes before anything else the writer sends.
    unsent_.assign(encoded->begin() + static_cast<std::ptrdiff_t>(sent), encoded->end());
    return false;
  }
  return true;
}

ViewerOut::Slot Out::offer_stream(protocol::Frame& frame) {
  {
    std::lock_guard lock(mutex);
    if (closed()) return Slot::closed;
    if (stream_queue.size() >= stream_capacity) return Slot::full;
    const bool had_unsent = !unsent_.empty();
    if (send_now_locked(frame)) {
      if (frame.kind == protocol::frame_kind::data) protocol::key_probe::stamp("service.out");
      return Slot::sent;
    }
    // A false answer can mean that a part was sent. With `unsent_` empty before and filled now,
    // say after 300 of 500 bytes, the other 200 are already kept there, and queueing the frame
    // would send it twice.
    if (had_unsent || unsent_.empty()) {
      stream_queue.push_back(std::move(frame));
      ++stream_pushed_;
    }
  }
  wake_writer();
  return Slot::sent;
}

ViewerOut::Slot Out::offer_descriptor(protocol::Frame& frame,
                                      std::shared_ptr<platform::UniqueFd> descriptor) {
  {
    std::lock_guard lock(mutex);
    if (closed()) return Slot::closed;
    if (stream_queue.size() >= stream_capacity) return Slot::full;
    // The frame's number is the push count before it: the fifth frame queued gets 4, which `take`
    // meets when `stream_taken_` is 4.
    passed_.push_back(Passed{stream_pushed_, std::move(descriptor)});
    stream_queue.push_back(std::move(frame));
    ++stream_pushed_;
  }
  wake_writer();
  return Slot::sent;
}

bool Out::take(std::vector<protocol::Frame>& frames, std::vector<std::uint8_t>& unsent,
               std::size_t byte_limit) {
  std::shared_ptr<platform::UniqueFd> descriptor;
  return take(frames, unsent, byte_limit, descriptor);
}

bool Out::take(std::vector<protocol::Frame>& frames, std::vector<std::uint8_t>& unsent,
               std::size_t byte_limit, std::shared_ptr<platform::UniqueFd>& descriptor) {
  std::size_t bytes = 0;
  std::lock_guard lock(mutex);
  unsent.swap(unsent_);
  unsent_.clear();
  auto& from = control_queue.empty() ? stream_queue : control_queue;
  const bool control = &from == &control_queue;
  // The limit is tested before each frame, so the last may overshoot: with a limit of 1000 and
  // frames of 600, two go (1200 bytes) and the third waits.
  while (!from.empty() && bytes < byte_limit) {
    bytes += from.front().payload.size();
    if (control) control_bytes -= from.front().payload.size();
    frames.push_back(std::move(from.front()));
    from.pop_front();
    if (control) continue;
    // One descriptor a batch, the batch ending with its frame: the
    // descriptor then arrives no later than the frame's first byte.
    const std::uint64_t number = stream_taken_++;
    if (!passed_.empty() && passed_.front().frame == number) {
      descriptor = std::move(passed_.front().descriptor);
      passed_.pop_front();
      break;
    }
  }
  writer_busy_ = !frames.empty() || !unsent.empty();
  return writer_busy_;
}

void Out::written() {
  std::lock_guard lock(mutex);
  writer_busy_ = false;
}

void Out::set_closed() {
  {
    // No output is sent at once after this: the socket may go.
    std::lock_guard lock(mutex);
    direct_fd_ = -1;
  }
  // Only the first close gets past here, so `on_closed` runs at most once.
  if (closed_.exchange(true, std::memory_order_acq_rel)) return;
  wake_writer();
  on_worker_do([this] {
    if (on_closed) on_closed();
  });
}

}  // namespace tarv::server
