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

// An output frame of the sequence and `bytes`.
protocol::Frame output_frame(std::span<const std::uint8_t> bytes) {
  protocol::Frame f{1, protocol::frame_kind::data, {}};
  f.payload.reserve(sequence_bytes + bytes.size());
  f.payload.resize(sequence_bytes);
  f.payload.insert(f.payload.end(), bytes.begin(), bytes.end());
  return f;
}

void number(protocol::Frame& f, std::uint64_t sequence) {
  for (std::size_t i = 0; i < sequence_bytes; ++i)
    f.payload[i] = static_cast<std::uint8_t>(sequence >> (8 * i));
}

// The holder's own model reads a chunk; its automatic replies wait for the
// controller's mirror of them, under the chunk's sequence.
void feed_model(State& st, std::span<const std::uint8_t> bytes, const EndHolder& end_holder) {
  auto replies = st.terminal.write(bytes);
  if (!replies) end_holder("terminal write failed: " + replies.error().message);
  if (!st.replies(std::move(*replies))) end_holder("automatic reply recovery budget exceeded");
}

}  // namespace

Output read_output(State& st, int master, const std::optional<std::string>& panic_on,
                   const EndHolder& end_holder, const std::function<void()>& forward) {
  if (!st.read_buffer) st.read_buffer.reset(new std::uint8_t[read_chunk]);
  std::uint8_t* buffer = st.read_buffer.get();
  ssize_t n;
  do {
    n = ::read(master, buffer, read_chunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN) return Output::drained;
  // EIO: every descriptor of the terminal's other side is closed.
  if (n <= 0) return Output::closed;
  const auto size = static_cast<std::size_t>(n);
  st.output_bytes += size;
  protocol::key_probe::stamp("holder.read");
  if (panic_on && std::string_view(reinterpret_cast<const char*>(buffer), size).find(*panic_on) !=
                      std::string_view::npos)
    end_holder("a thread panicked\ntest-only reader panic (TARV_TEST_HOLDER_PANIC_ON)");
  const std::span<const std::uint8_t> bytes(buffer, size);
  st.advance();
  const std::string_view text(reinterpret_cast<const char*>(buffer), size);
  protocol::Frame frame = output_frame(bytes);
  number(frame, st.sequence);
  // The service hears of output before any direct viewer does: should the
  // holder die between the two sends, the screen the service keeps for
  // the run is never older than one a viewer showed.
  if (forward && size < read_chunk / 4) {
    // A short read (an echo, a prompt) goes out before the holder's own
    // model reads it: the viewer's wait is the read and the sends, not the
    // parse as well. Its automatic replies are numbered by the same
    // sequence either way, and nothing reads the model in between.
    st.publish(std::move(frame));
    forward();
    st.to_direct(protocol::frame_kind::data, text, true);
    feed_model(st, bytes, end_holder);
    return Output::read;
  }
  // Longer output leaves together at the turn's end, the main link first.
  st.to_direct(protocol::frame_kind::data, text, false);
  feed_model(st, bytes, end_holder);
  st.publish(std::move(frame));
  return Output::read;
}

}  // namespace tarv::holder
