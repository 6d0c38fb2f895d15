#pragma once
// The frame: the unit every byte between the programs travels in.
//
// A 9-byte little-endian header (u32 channel, u8 kind, u32 payload length)
// followed by the payload. Channel 0 carries one compact JSON-RPC message per
// data frame; every other channel is one multiplexed byte stream whose control
// messages are the other kinds. Both sides of every link run the same checks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <system_error>
#include <vector>

#include "tarv/protocol/frame_error.hpp"

namespace tarv::protocol {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

namespace frame_kind {
inline constexpr std::uint8_t data = 0;
inline constexpr std::uint8_t credit = 1;
inline constexpr std::uint8_t close = 2;
inline constexpr std::uint8_t size = 3;
inline constexpr std::uint8_t focus = 4;
inline constexpr std::uint8_t facts = 5;
inline constexpr std::uint8_t reply = 6;  // service-holder link only
}  // namespace frame_kind

inline constexpr std::size_t frame_header_size = 9;
inline constexpr std::uint64_t max_frame_payload = 8'388'608;  // inclusive
inline constexpr std::uint64_t max_stream_data = 16'384;       // data frames off channel 0
inline constexpr std::uint32_t max_credit = 262'144;           // one credit frame's grant

struct Frame {
  std::uint32_t channel = 0;
  std::uint8_t kind = frame_kind::data;
  Bytes payload;

  friend bool operator==(const Frame&, const Frame&) = default;
};

struct FrameHeader {
  std::uint32_t channel = 0;
  std::uint8_t kind = 0;
  std::uint32_t length = 0;

  friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};

using HeaderBytes = std::array<std::uint8_t, frame_header_size>;

// Header rules: the length budget first, then kind, channel and length.
std::expected<void, std::error_code> validate(std::uint32_t channel, std::uint8_t kind,
                                              std::uint64_t length);

// Value rules of the credit, size and focus payloads; run only after
// `validate`, which fixes their lengths.
std::expected<void, std::error_code> validate_payload(std::uint8_t kind, ByteView payload);

// `validate` on the frame's header fields, then `validate_payload`.
std::expected<void, std::error_code> validate_frame(const Frame& frame);

// Reads the three header fields and validates them; the payload is not looked at.
std::expected<FrameHeader, std::error_code> decode_header(
    std::span<const std::uint8_t, frame_header_size> header);

HeaderBytes encode_header(const FrameHeader& header);

// The whole frame in one buffer of 9 + length bytes; nothing is allocated
// when a check fails.
std::expected<Bytes, std::error_code> encode(std::uint32_t channel, std::uint8_t kind,
                                             ByteView payload);
std::expected<Bytes, std::error_code> encode(const Frame& frame);

}  // namespace tarv::protocol
