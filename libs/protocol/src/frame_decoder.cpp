#include "tarv/protocol/frame_decoder.hpp"

#include <algorithm>
#include <utility>

namespace tarv::protocol {

std::span<std::uint8_t> FrameDecoder::space() {
  switch (state_) {
    case State::Header: return std::span(header_).subspan(have_);
    case State::Payload: return std::span(frame_.payload).subspan(have_);
    case State::Complete:
    case State::Failed: break;
  }
  return {};
}

std::expected<void, std::error_code> FrameDecoder::commit(std::size_t n) {
  have_ += n;
  if (state_ == State::Header && have_ == header_.size()) return header_done();
  if (state_ == State::Payload && have_ == frame_.payload.size()) return payload_done();
  return {};
}

std::expected<void, std::error_code> FrameDecoder::header_done() {
  auto decoded = decode_header(header_);
  if (!decoded) {
    state_ = State::Failed;
    return std::unexpected(decoded.error());
  }
  frame_ = Frame{decoded->channel, decoded->kind, Bytes(decoded->length)};
  state_ = State::Payload;
  have_ = 0;
  // A frame without payload is whole with its header.
  if (frame_.payload.empty()) return payload_done();
  return {};
}

std::expected<void, std::error_code> FrameDecoder::payload_done() {
  if (auto valid = validate_frame(frame_); !valid) {
    state_ = State::Failed;
    return valid;
  }
  state_ = State::Complete;
  return {};
}

std::expected<std::size_t, std::error_code> FrameDecoder::feed(ByteView bytes) {
  std::size_t used = 0;
  while (used < bytes.size()) {
    const auto into = space();
    if (into.empty()) break;
    const std::size_t n = std::min(into.size(), bytes.size() - used);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(used), n, into.begin());
    used += n;
    if (auto ok = commit(n); !ok) return std::unexpected(ok.error());
  }
  return used;
}

Frame FrameDecoder::take() {
  Frame out = std::move(frame_);
  *this = FrameDecoder{};
  return out;
}

ReadFrameResult FrameDecoder::end_of_stream() const {
  if (state_ == State::Header && have_ == 0) return std::optional<Frame>{};
  return std::unexpected(make_error_code(FrameErrc::early_eof));
}

}  // namespace tarv::protocol
