#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tarv/vt/style.h"

namespace tarv::vt {
namespace {

Style numbered(std::uint32_t n) {
  Style s;
  s.fg = Color::rgb(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 7);
  s.flags = static_cast<std::uint16_t>(n & 0x3);
  return s;
}

// Many adds and releases in random order, checked against a plain map:
// entries stay findable while referenced and vanish with their last
// reference, whatever the index had to move around.
TEST(StyleSet, AgreesWithAReferenceMapUnderChurn) {
  StyleSet set;
  std::map<std::uint32_t, std::pair<StyleId, std::uint32_t>> live;  // style number -> id, refs
  std::mt19937 rng(12345);
  for (int step = 0; step < 200000; ++step) {
    const std::uint32_t n = 1 + rng() % 3000;
    const Style style = numbered(n);
    auto it = live.find(n);
    if (rng() % 2 == 0) {
      const auto id = set.add(style);
      ASSERT_TRUE(id.has_value());
      if (it != live.end()) {
        ASSERT_EQ(*id, it->second.first);
        ++it->second.second;
      } else {
        live[n] = {*id, 1};
      }
    } else if (it != live.end()) {
      set.release(it->second.first);
      if (--it->second.second == 0) {
        EXPECT_FALSE(set.find(style).has_value());
        live.erase(it);
      }
    }
    if (step % 5000 == 0) {
      ASSERT_EQ(set.size(), live.size());
      for (const auto& [k, v] : live) {
        ASSERT_EQ(set.find(numbered(k)), std::optional<StyleId>(v.first));
        ASSERT_EQ(set.ref_count(v.first), v.second);
        ASSERT_EQ(set.get(v.first), numbered(k));
      }
    }
  }
}

TEST(StyleSet, DefaultStyleIsIdZeroAndUncounted) {
  StyleSet set;
  EXPECT_EQ(set.add(Style{}), std::optional<StyleId>(0));
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.find(numbered(5)), std::nullopt);
}

}  // namespace
}  // namespace tarv::vt
