#include "tarv/holder/pty_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <span>
#include <string_view>

#include "tarv/protocol/key_probe.hpp"

namespace tarv::holder {

namespace {

constexpr std::size_t sequence_bytes = 8;
// One output frame's worth: the sequence and the chunk fit a stream frame.
constexpr std::size_t read_chunk = protocol::max_stream_data - sequence_bytes;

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

}  // namespace

Output read_output(State& st, int master, const std::optional<std::string>& panic_on,
                   const EndHolder& end_holder) {
  protocol::Frame frame = empty_output_frame();
  std::uint8_t* buffer = frame.payload.data() + sequence_bytes;
  ssize_t n;
  do {
    n = ::read(master, buffer, read_chunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN) return Output::drained;
  // EIO: every descriptor of the terminal's other side is closed.
  if (n <= 0) return Output::closed;
  const auto size = static_cast<std::size_t>(n);
  protocol::key_probe::stamp("holder.read");
  if (panic_on && std::string_view(reinterpret_cast<const char*>(buffer), size).find(*panic_on) !=
                      std::string_view::npos)
    end_holder("a thread panicked\ntest-only reader panic (TARV_TEST_HOLDER_PANIC_ON)");
  frame.payload.resize(sequence_bytes + size);
  st.advance();
  auto replies = st.terminal.write(std::span<const std::uint8_t>(buffer, size));
  if (!replies) end_holder("terminal write failed: " + replies.error().message);
  if (!st.replies(std::move(*replies))) end_holder("automatic reply recovery budget exceeded");
  number(frame, st.sequence);
  // A short read (typing, a prompt) would keep a whole chunk's room while
  // it waits in the queue. Only now: the terminal read it where it landed.
  if (size < read_chunk / 4) frame.payload.shrink_to_fit();
  st.publish(std::move(frame));
  return Output::read;
}

}  // namespace tarv::holder
