#include "tarv/protocol/frame.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarv::protocol {
namespace {

std::string error_text(const std::error_code& ec) { return ec.message(); }

TEST(FrameCodec, SizeFrameHasGoldenBytes) {
  const Bytes payload{0x50, 0x00, 0x18, 0x00};
  auto encoded = encode(5, frame_kind::size, payload);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded,
            (Bytes{0x05, 0x00, 0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 0x00, 0x50, 0x00, 0x18, 0x00}));
}

TEST(FrameCodec, HeaderIsLittleEndian) {
  const Bytes payload(0x0102, 0xAB);
  auto encoded = encode(0, frame_kind::data, payload);
  ASSERT_TRUE(encoded);
  ASSERT_EQ(encoded->size(), frame_header_size + payload.size());
  EXPECT_EQ((Bytes(encoded->begin(), encoded->begin() + 9)),
            (Bytes{0, 0, 0, 0, 0x00, 0x02, 0x01, 0, 0}));

  auto header = decode_header(encode_header({0x0A0B0C0D, frame_kind::close, 7}));
  ASSERT_TRUE(header);
  EXPECT_EQ(*header, (FrameHeader{0x0A0B0C0D, frame_kind::close, 7}));
  EXPECT_EQ(encode_header({0x0A0B0C0D, 2, 7}),
            (HeaderBytes{0x0D, 0x0C, 0x0B, 0x0A, 0x02, 0x07, 0, 0, 0}));
}

struct HeaderCase {
  std::uint32_t channel;
  std::uint8_t kind;
  std::uint64_t length;
  std::string error;  // empty: valid
};

TEST(FrameCodec, HeaderRules) {
  const std::string budget = "frame exceeds payload budget";
  const std::string shape = "invalid frame kind, channel or length";
  const std::vector<HeaderCase> cases{
      {0, frame_kind::data, 8'388'608, ""},
      {0, frame_kind::data, 8'388'609, budget},
      {3, frame_kind::data, 8'388'609, budget},  // the budget is checked first
      {9, 200, 8'388'609, budget},
      {0, frame_kind::data, 1'048'576, ""},
      {0, frame_kind::data, 16'385, ""},
      {3, frame_kind::data, 16'384, ""},
      {3, frame_kind::data, 16'385, shape},
      {3, frame_kind::data, 0, ""},
      {0, frame_kind::data, 0, ""},
      {1, frame_kind::credit, 4, ""},
      {1, frame_kind::credit, 3, shape},
      {1, frame_kind::credit, 5, shape},
      {0, frame_kind::credit, 4, shape},
      {1, frame_kind::size, 4, ""},
      {1, frame_kind::size, 3, shape},
      {1, frame_kind::size, 5, shape},
      {0, frame_kind::size, 4, shape},
      {1, frame_kind::focus, 1, ""},
      {1, frame_kind::focus, 0, shape},
      {1, frame_kind::focus, 2, shape},
      {0, frame_kind::focus, 1, shape},
      {1, frame_kind::close, 0, ""},
      {1, frame_kind::close, 8'388'608, ""},
      {0, frame_kind::close, 0, shape},
      {1, frame_kind::facts, 0, ""},
      {1, frame_kind::facts, 8'388'608, ""},
      {0, frame_kind::facts, 10, shape},
      {1, frame_kind::reply, 0, ""},
      {1, frame_kind::reply, 8'388'608, ""},
      {0, frame_kind::reply, 1, shape},
      {0, 7, 0, shape},
      {1, 7, 0, shape},
      {0xFFFF'FFFF, 7, 4, shape},
      {1, 255, 0, shape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "channel " << c.channel << " kind " << int(c.kind) << " length " << c.length);
    auto result = validate(c.channel, c.kind, c.length);
    if (c.error.empty()) {
      EXPECT_TRUE(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(error_text(result.error()), c.error);
      EXPECT_EQ(io_error_kind(result.error()), IoErrorKind::InvalidData);
    }
    // The header decoder applies the same rules to the wire form.
    if (c.length <= 0xFFFF'FFFF) {
      auto decoded =
          decode_header(encode_header({c.channel, c.kind, static_cast<std::uint32_t>(c.length)}));
      EXPECT_EQ(decoded.has_value(), c.error.empty());
    }
  }
}

struct PayloadCase {
  std::uint8_t kind;
  Bytes payload;
  bool valid;
};

TEST(FrameCodec, ControlPayloadRules) {
  const std::vector<PayloadCase> cases{
      {frame_kind::credit, {0, 0, 0, 0}, true},
      {frame_kind::credit, {0x00, 0x00, 0x04, 0x00}, true},   // 262,144
      {frame_kind::credit, {0x01, 0x00, 0x04, 0x00}, false},  // 262,145
      {frame_kind::credit, {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {frame_kind::size, {80, 0, 24, 0}, true},
      {frame_kind::size, {80, 0, 0, 0}, false},
      {frame_kind::size, {0, 0, 24, 0}, false},
      {frame_kind::size, {0, 1, 0, 1}, true},  // 256 x 256
      {frame_kind::focus, {0}, true},
      {frame_kind::focus, {1}, true},
      {frame_kind::focus, {2}, false},
      {frame_kind::data, {9, 9}, true},
      {frame_kind::close, {}, true},
      {frame_kind::facts, {'{', '}'}, true},
      {frame_kind::reply, {0xFF}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " bytes " << c.payload.size());
    auto result = validate_payload(c.kind, c.payload);
    EXPECT_EQ(result.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(error_text(result.error()), "invalid terminal control payload");
    }

    auto frame_check = validate_frame({1, c.kind, c.payload});
    EXPECT_EQ(frame_check.has_value(), c.valid);
    auto encoded = encode(1, c.kind, c.payload);
    EXPECT_EQ(encoded.has_value(), c.valid);
    if (encoded) {
      EXPECT_EQ(encoded->size(), frame_header_size + c.payload.size());
    }
  }
}

TEST(FrameCodec, ValidateFrameChecksHeaderBeforePayload) {
  // A credit on channel 0 fails the header rule even though its value is fine.
  auto result = validate_frame({0, frame_kind::credit, {0, 0, 0, 0}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "invalid frame kind, channel or length");
  // A three-byte credit never reaches the value check.
  result = validate_frame({1, frame_kind::credit, {0xFF, 0xFF, 0xFF}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "invalid frame kind, channel or length");
}

TEST(FrameCodec, EncodesTheLargestPayloads) {
  const Bytes big(max_frame_payload, 0x5A);
  auto encoded = encode(0, frame_kind::data, big);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->size(), frame_header_size + max_frame_payload);

  const Bytes too_big(max_frame_payload + 1, 0x5A);
  auto refused = encode(0, frame_kind::data, too_big);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "frame exceeds payload budget");

  EXPECT_TRUE(encode(3, frame_kind::data, Bytes(max_stream_data)));
  EXPECT_FALSE(encode(3, frame_kind::data, Bytes(max_stream_data + 1)));
}

TEST(FrameCodec, EmptyDataFrameOnAnyChannel) {
  for (std::uint32_t channel : {0u, 1u, 77u, 0xFFFF'FFFFu}) {
    auto encoded = encode(channel, frame_kind::data, {});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->size(), frame_header_size);
  }
}

}  // namespace
}  // namespace tarv::protocol
