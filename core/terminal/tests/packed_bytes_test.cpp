#include "tarv/terminal/packed_bytes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarv::terminal {
namespace {

TEST(PackedBytes, ReadBackAsGivenAfterWhatIsThere) {
  std::mt19937 rng(11);
  std::string random(300'000, '\0');
  for (auto& c : random) c = static_cast<char>(rng());
  std::string text;
  while (text.size() < 12u << 20) text += "cell row " + std::to_string(text.size()) + " ";
  const struct {
    const char* name;
    std::string raw;
    bool smaller;
  } cases[] = {
      {"nothing", "", false},
      {"one byte", "x", false},
      {"text", text, true},
      {"bytes that do not compress", random, false},
      {"zeros", std::string(1u << 20, '\0'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto packed = PackedBytes::pack(c.raw);
    EXPECT_EQ(packed.size(), c.raw.size());
    EXPECT_EQ(packed.empty(), c.raw.empty());
    if (c.smaller) {
      EXPECT_LT(packed.kept_bytes(), c.raw.size() / 2);
    }
    std::string out = "before";
    ASSERT_TRUE(packed.append_to(out));
    EXPECT_EQ(out, "before" + c.raw);
  }
}

}  // namespace
}  // namespace tarv::terminal
