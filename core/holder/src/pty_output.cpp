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
  const std::span<const std::uint8_t> bytes(buffer, size);
  st.advance();
  if (forward && size < read_chunk / 4) {
    // A short read (an echo, a prompt) goes out before the holder's own
    // model reads it: the viewer's wait is the read and the send, not the
    // parse as well. Its frame is a copy of exactly its bytes (a whole
    // chunk's room would wait in the queue), and the model reads the
    // chunk where it landed. Its automatic replies are numbered by the
    // same sequence either way, and nothing reads the model in between.
    protocol::Frame sent{1, protocol::frame_kind::data, {}};
    sent.payload.reserve(sequence_bytes + size);
    sent.payload.resize(sequence_bytes);
    sent.payload.insert(sent.payload.end(), bytes.begin(), bytes.end());
    number(sent, st.sequence);
    st.to_direct(protocol::frame_kind::data,
                 std::string_view(reinterpret_cast<const char*>(buffer), size));
    st.publish(std::move(sent));
    forward();
    feed_model(st, bytes, end_holder);
    return Output::read;
  }
  frame.payload.resize(sequence_bytes + size);
  st.to_direct(protocol::frame_kind::data,
               std::string_view(reinterpret_cast<const char*>(buffer), size));
  feed_model(st, bytes, end_holder);
  number(frame, st.sequence);
  // A short read would keep a whole chunk's room while it waits in the
  // queue. Only now: the terminal read it where it landed.
  if (size < read_chunk / 4) frame.payload.shrink_to_fit();
  st.publish(std::move(frame));
  return Output::read;
}

}  // namespace tarv::holder
