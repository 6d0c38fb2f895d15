#include "tarv/protocol/facts.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace tarv::protocol {
namespace {

TEST(Facts, InputFactsWriteTagFirst) {
  EXPECT_EQ(json::to_text(InputFact{InputSubmit{true}}), R"({"kind":"submit","prompt":true})");
  EXPECT_EQ(json::to_text(InputFact{InputChoice{}}), R"({"kind":"choice"})");
  EXPECT_EQ(json::to_text(InputFact{InputInterrupt{InterruptKey::ctrl_c}}),
            R"({"kind":"interrupt","key":"ctrl_c"})");
}

TEST(Facts, InputFactsRead) {
  auto esc = json::from_bytes<InputFact>(R"({"kind":"interrupt","key":"esc"})");
  ASSERT_TRUE(esc) << esc.error().text();
  ASSERT_TRUE(std::holds_alternative<InputInterrupt>(*esc));
  EXPECT_EQ(std::get<InputInterrupt>(*esc).key, InterruptKey::esc);

  auto submit = json::from_bytes<InputFact>(R"({"kind":"submit"})");
  ASSERT_TRUE(submit) << submit.error().text();
  EXPECT_FALSE(std::get<InputSubmit>(*submit).prompt);  // prompt defaults to false

  auto choice = json::from_bytes<InputFact>(R"({"kind":"choice","extra":1})");
  ASSERT_TRUE(choice) << choice.error().text();
  EXPECT_TRUE(std::holds_alternative<InputChoice>(*choice));

  EXPECT_FALSE(json::from_bytes<InputFact>(R"({"kind":"interrupt","key":"tab"})"));
  EXPECT_FALSE(json::from_bytes<InputFact>(R"({"kind":"interrupt"})"));
  EXPECT_FALSE(json::from_bytes<InputFact>(R"({"kind":"paste"})"));
}

TEST(Facts, CoreNotices) {
  EXPECT_EQ(json::to_text(CoreNotice{InputRejected{}}), R"({"kind":"input_rejected"})");
  EXPECT_EQ(json::to_text(CoreNotice{SizeOwner{false}}), R"({"kind":"size_owner","remote":false})");

  auto owner = json::from_bytes<CoreNotice>(R"({"remote":true,"kind":"size_owner"})");
  ASSERT_TRUE(owner) << owner.error().text();
  EXPECT_TRUE(std::get<SizeOwner>(*owner).remote);
  EXPECT_FALSE(json::from_bytes<CoreNotice>(R"({"kind":"size_owner"})"));
  EXPECT_FALSE(json::from_bytes<CoreNotice>(R"({"kind":"size_owner","remote":"yes"})"));
}

TEST(Facts, DisplayFactsCheck) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::optional<float>, bool>> cases{
      {8, 16, std::nullopt, true},
      {8, 16, 2.0F, true},
      {8, 16, 16.0F, true},
      {8, 16, 16.5F, false},
      {8, 16, 0.0F, false},
      {8, 16, -0.0F, false},
      {8, 16, -1.0F, false},
      {8, 16, std::numeric_limits<float>::denorm_min(), true},
      {8, 16, inf, false},
      {8, 16, nan, false},
      {512, 512, 1.0F, true},
      {513, 16, 1.0F, false},
      {8, 513, 1.0F, false},
      {0, 16, 1.0F, false},
      {8, 0, 1.0F, false},
  };
  for (const auto& [width, height, scale, valid] : cases) {
    const DisplayFacts facts{width, height, scale, {255, 255, 255}, {0, 0, 0}};
    auto result = facts.validate();
    EXPECT_EQ(result.has_value(), valid) << width << "x" << height << " scale "
                                         << scale.value_or(-99.0F);
    if (!result) {
      EXPECT_EQ(result.error().message(), "invalid display facts");
    }
  }
}

TEST(Facts, FactsFrames) {
  auto input = input_fact_frame(4, InputSubmit{false});
  ASSERT_TRUE(input);
  EXPECT_EQ(input->kind, frame_kind::facts);
  EXPECT_EQ(std::string(input->payload.begin(), input->payload.end()),
            R"({"kind":"submit","prompt":false})");
  EXPECT_TRUE(validate_frame(*input));

  const auto notice = notice_frame(4, SizeOwner{true});
  EXPECT_EQ(std::string(notice.payload.begin(), notice.payload.end()),
            R"({"kind":"size_owner","remote":true})");
  EXPECT_TRUE(validate_frame(notice));
}

}  // namespace
}  // namespace tarv::protocol
