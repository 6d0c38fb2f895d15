#pragma once
// The one procedure for reading frames, free of I/O: the blocking reader
// (frame_io.hpp), the asynchronous reader (frame_io_async.hpp) and the fuzz
// target all push the stream's bytes through it.
//
// The decoder hands out the space the next bytes belong in (the rest of the
// header, then the rest of the payload), so a reader never takes a byte
// beyond the frame it is reading and the next frame stays in the stream. The
// header checks run as soon as the header is whole, before the payload
// buffer exists, so a hostile length costs nothing beyond the budget; the
// whole-frame checks run when the payload is whole.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <system_error>

#include "tarv/protocol/frame.hpp"

namespace tarv::protocol {

// A frame; no frame (std::nullopt) when the stream ended cleanly between
// frames; or an error, after which the stream must not be read for frames again.
using ReadFrameResult = std::expected<std::optional<Frame>, std::error_code>;

class FrameDecoder {
 public:
  // Where the next bytes of the stream go. Empty once a frame is complete
  // (take it) or the decoder has failed.
  std::span<std::uint8_t> space();

  // Takes the first `n` bytes of `space()` as read. An error means the
  // stream is not a frame stream any more and must not be read for frames.
  std::expected<void, std::error_code> commit(std::size_t n);

  // Copies as much of `bytes` as the current frame takes (through `space`
  // and `commit`) and says how many bytes that was; for readers that hold
  // bytes in a buffer of their own.
  std::expected<std::size_t, std::error_code> feed(ByteView bytes);

  bool complete() const { return state_ == State::Complete; }

  // The complete frame; the decoder then waits for the next one.
  Frame take();

  // What the end of the stream means now: no frame when it came between
  // frames, otherwise an early end.
  ReadFrameResult end_of_stream() const;

 private:
  enum class State : std::uint8_t { Header, Payload, Complete, Failed };

  std::expected<void, std::error_code> header_done();
  std::expected<void, std::error_code> payload_done();

  State state_ = State::Header;
  HeaderBytes header_{};
  std::size_t have_ = 0;  // bytes of the current part (header or payload) so far
  Frame frame_;
};

}  // namespace tarv::protocol
