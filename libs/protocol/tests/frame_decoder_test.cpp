#include "tarv/protocol/frame_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarv::protocol {
namespace {

Bytes stream_of(const std::vector<Frame>& frames) {
  Bytes out;
  for (const auto& f : frames) {
    auto encoded = encode(f);
    EXPECT_TRUE(encoded);
    out.insert(out.end(), encoded->begin(), encoded->end());
  }
  return out;
}

// Feeds `bytes` in pieces of `piece` bytes and collects the frames.
std::vector<Frame> decode_in_pieces(const Bytes& bytes, std::size_t piece) {
  std::vector<Frame> frames;
  FrameDecoder decoder;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    auto used = decoder.feed(ByteView(bytes).subspan(at, n));
    EXPECT_TRUE(used);
    if (!used) break;
    EXPECT_GT(*used, 0U);
    at += *used;
    if (decoder.complete()) frames.push_back(decoder.take());
  }
  EXPECT_TRUE(decoder.end_of_stream().has_value());
  return frames;
}

TEST(FrameDecoder, TheSameFramesWhateverPiecesTheBytesArriveIn) {
  const std::vector<Frame> frames = {
      {0, frame_kind::data, Bytes{'{', '}'}},
      {3, frame_kind::close, {}},
      {3, frame_kind::size, Bytes{0x50, 0, 0x18, 0}},
      {7, frame_kind::data, Bytes(300, 0xAB)},
      {7, frame_kind::focus, Bytes{1}},
  };
  const Bytes bytes = stream_of(frames);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{9}, std::size_t{10},
                                  std::size_t{4096}}) {
    EXPECT_EQ(decode_in_pieces(bytes, piece), frames) << "pieces of " << piece;
  }
}

TEST(FrameDecoder, NeverAsksForBytesBeyondTheFrame) {
  const Bytes bytes = stream_of({{0, frame_kind::data, Bytes{'a', 'b', 'c'}},
                                 {0, frame_kind::data, Bytes{'d'}}});
  FrameDecoder decoder;
  auto used = decoder.feed(bytes);
  ASSERT_TRUE(used);
  EXPECT_EQ(*used, frame_header_size + 3);
  ASSERT_TRUE(decoder.complete());
  EXPECT_TRUE(decoder.space().empty());
}

TEST(FrameDecoder, HeaderChecksRunBeforeThePayloadArrives) {
  const auto header = encode_header({0, frame_kind::data, 8'388'609});
  FrameDecoder decoder;
  auto used = decoder.feed(header);
  ASSERT_FALSE(used);
  EXPECT_EQ(used.error(), make_error_code(FrameErrc::payload_budget));
  EXPECT_TRUE(decoder.space().empty());
}

TEST(FrameDecoder, WholeFrameChecksRunWhenThePayloadIsComplete) {
  Bytes bytes(encode_header({2, frame_kind::focus, 1}).begin(),
              encode_header({2, frame_kind::focus, 1}).end());
  bytes.push_back(7);
  FrameDecoder decoder;
  auto used = decoder.feed(bytes);
  ASSERT_FALSE(used);
  EXPECT_EQ(used.error(), make_error_code(FrameErrc::control_payload));
}

TEST(FrameDecoder, EndOfStreamIsCleanOnlyBetweenFrames) {
  const Bytes bytes = stream_of({{0, frame_kind::data, Bytes{'a', 'b'}}});
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    FrameDecoder decoder;
    ASSERT_TRUE(decoder.feed(ByteView(bytes).first(cut)));
    if (decoder.complete()) {
      EXPECT_EQ(cut, bytes.size());
      decoder.take();
    }
    const auto end = decoder.end_of_stream();
    if (cut == 0 || cut == bytes.size()) {
      ASSERT_TRUE(end) << cut;
      EXPECT_FALSE(end->has_value());
    } else {
      ASSERT_FALSE(end) << cut;
      EXPECT_EQ(end.error(), make_error_code(FrameErrc::early_eof));
    }
  }
}

}  // namespace
}  // namespace tarv::protocol
