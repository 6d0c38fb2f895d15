#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "tarv/holder/state.hpp"

namespace tarv::holder {

namespace {

constexpr std::size_t sequence_bytes = 8;
constexpr std::size_t read_chunk = 16'376;
constexpr std::size_t slots_per_read = 9;
constexpr auto slot_wait = std::chrono::seconds(5);
// Output up to this size (an echo, a prompt, a status line) is sent by the
// reader itself, which saves the writer's wake-up; a larger read means the
// program is streaming, and the reader goes back to the PTY sooner when the
// link writer sends it meanwhile.
constexpr std::size_t send_inline_limit = 1024;

// An output frame whose payload has room for the sequence and one read:
// the PTY is read straight into it, so the bytes are parsed and sent where
// they landed.
protocol::Frame empty_output_frame() {
  protocol::Frame f{1, protocol::frame_kind::data, {}};
  f.payload.resize(sequence_bytes + read_chunk);
  return f;
}

void number(protocol::Frame& f, std::uint64_t sequence) {
  for (std::size_t i = 0; i < sequence_bytes; ++i)
    f.payload[i] = static_cast<std::uint8_t>(sequence >> (8 * i));
}

// Reads what the PTY has, waiting for it (the master is non-blocking, so
// that input can be written to it from other threads without waiting).
ssize_t read_pty(int master, std::uint8_t* into, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(master, into, size);
    if (n >= 0 || errno != EAGAIN) return n;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

}  // namespace

void pty_reader(std::shared_ptr<SharedState> shared, int master,
                std::optional<std::string> panic_on, EndHolder end_holder) {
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
    protocol::Frame frame = empty_output_frame();
    std::uint8_t* buffer = frame.payload.data() + sequence_bytes;
    const ssize_t n = read_pty(master, buffer, read_chunk);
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
    frame.payload.resize(sequence_bytes + size);
    bool turn = false;
    {
      std::lock_guard lock(shared->mutex);
      auto& st = shared->state;
      st.advance();
      auto replies = st.terminal.write(std::span<const std::uint8_t>(buffer, size));
      if (!replies) end_holder("terminal write failed: " + replies.error().message);
      if (!st.replies(std::move(*replies))) end_holder("automatic reply recovery budget exceeded");
      number(frame, st.sequence);
      if (held && st.connection && st.connection->id == id && st.connection->frames == queue) {
        turn = queue->push_reserved(std::move(frame), size <= send_inline_limit);
        --held;
      } else {
        st.publish(std::move(frame));
      }
    }
    if (held) queue->release(held);
    // Sent outside the state's lock: the write may wait for the service.
    if (turn) write_in_turn(*queue, queue->next_in_turn());
  }
  std::lock_guard lock(shared->mutex);
  shared->state.output_closed = true;
  shared->wake.signal();
}

}  // namespace tarv::holder
