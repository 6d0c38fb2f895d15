#include "rpc/out.hpp"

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

ViewerOut::Slot Out::offer_stream(protocol::Frame& frame) {
  {
    std::lock_guard lock(mutex);
    if (closed()) return Slot::closed;
    if (stream_queue.size() >= stream_capacity) return Slot::full;
    stream_queue.push_back(std::move(frame));
  }
  wake_writer();
  return Slot::sent;
}

bool Out::take(std::vector<protocol::Frame>& frames, std::size_t byte_limit) {
  std::size_t bytes = 0;
  std::lock_guard lock(mutex);
  auto& from = control_queue.empty() ? stream_queue : control_queue;
  const bool control = &from == &control_queue;
  while (!from.empty() && bytes < byte_limit) {
    bytes += from.front().payload.size();
    if (control) control_bytes -= from.front().payload.size();
    frames.push_back(std::move(from.front()));
    from.pop_front();
  }
  return !frames.empty();
}

void Out::set_closed() {
  if (closed_.exchange(true, std::memory_order_acq_rel)) return;
  wake_writer();
  on_worker_do([this] {
    if (on_closed) on_closed();
  });
}

}  // namespace tarv::server
