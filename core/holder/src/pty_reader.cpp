#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "tarv/holder/state.hpp"

namespace tarv::holder {

namespace {

constexpr std::size_t read_chunk = 16'376;
constexpr std::size_t slots_per_read = 9;
constexpr auto slot_wait = std::chrono::seconds(5);

protocol::Frame output_frame(std::uint64_t sequence, const std::uint8_t* bytes, std::size_t n) {
  protocol::Frame f{1, protocol::frame_kind::data, {}};
  f.payload.resize(8 + n);
  for (int i = 0; i < 8; ++i)
    f.payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sequence >> (8 * i));
  std::copy(bytes, bytes + n, f.payload.begin() + 8);
  return f;
}

}  // namespace

void pty_reader(std::shared_ptr<SharedState> shared, int master,
                std::optional<std::string> panic_on, EndHolder end_holder) {
  std::uint8_t buffer[read_chunk];
  for (;;) {
    std::shared_ptr<FrameQueue> queue;
    std::uint64_t id = 0;
    {
      std::lock_guard lock(shared->mutex);
      if (shared->state.connection) {
        queue = shared->state.connection->frames;
        id = shared->state.connection->id;
      }
    }
    std::size_t held = 0;
    if (queue) {
      switch (queue->reserve(slots_per_read, slot_wait)) {
        case FrameQueue::Reserve::reserved: held = slots_per_read; break;
        case FrameQueue::Reserve::closed: queue.reset(); break;
        case FrameQueue::Reserve::timed_out: {
          std::lock_guard lock(shared->mutex);
          auto& st = shared->state;
          if (st.connection && st.connection->id == id) {
            std::fprintf(stderr, "holder released core relay %llu: no output read for 5s\n",
                         static_cast<unsigned long long>(id));
            st.release_connection();
          }
          queue.reset();
          break;
        }
      }
    }
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      if (held) queue->release(held);
      continue;
    }
    if (n <= 0) {
      if (held) queue->release(held);
      break;
    }
    const auto size = static_cast<std::size_t>(n);
    if (panic_on && std::string_view(reinterpret_cast<const char*>(buffer), size).find(*panic_on) !=
                        std::string_view::npos)
      end_holder("a thread panicked\ntest-only reader panic (TARV_TEST_HOLDER_PANIC_ON)");
    {
      std::lock_guard lock(shared->mutex);
      auto& st = shared->state;
      st.advance();
      auto replies = st.terminal.write(std::span<const std::uint8_t>(buffer, size));
      if (!replies) end_holder("terminal write failed: " + replies.error().message);
      if (!st.replies(std::move(*replies))) end_holder("automatic reply recovery budget exceeded");
      auto frame = output_frame(st.sequence, buffer, size);
      if (held && st.connection && st.connection->id == id && st.connection->frames == queue) {
        queue->push_reserved(std::move(frame));
        --held;
      } else {
        st.publish(std::move(frame));
      }
    }
    if (held) queue->release(held);
  }
  std::lock_guard lock(shared->mutex);
  shared->state.output_closed = true;
  shared->wake.signal();
}

}  // namespace tarv::holder
