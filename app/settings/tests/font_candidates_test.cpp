// Which installed families the font field's candidate list offers.

#include "settings/font_candidates.hpp"

#include <gtest/gtest.h>

namespace tarv::app::settings {
namespace {

using Names = std::vector<std::string>;

// Matching ignores case and the spaces around the typed text. " S " becomes "s": the two names
// that start with it come first, then DejaVu Sans Mono, which merely contains it; Menlo has no s
// and drops out.
TEST(FontCandidates, TypedTextFindsContainedNamesPrefixesFirst) {
  const Names installed{"DejaVu Sans Mono", "Menlo", "SF Mono", "Sarasa Mono SC"};
  EXPECT_EQ(font_candidates(installed, " S "),
            (Names{"SF Mono", "Sarasa Mono SC", "DejaVu Sans Mono"}));
  // No installed name starts with "mono", so the three matches keep their installed order.
  EXPECT_EQ(font_candidates(installed, "MONO"),
            (Names{"DejaVu Sans Mono", "SF Mono", "Sarasa Mono SC"}));
  EXPECT_TRUE(font_candidates(installed, "不存在").empty());
}

// All twelve names match as prefixes, so the cut keeps the first eight in installed order, Mono 0
// to Mono 7.
TEST(FontCandidates, AtMostEight) {
  Names installed;
  for (int i = 0; i < 12; ++i) installed.push_back("Mono " + std::to_string(i));
  const auto got = font_candidates(installed, "mono");
  ASSERT_EQ(got.size(), most_candidates);
  EXPECT_EQ(got.front(), "Mono 0");
  EXPECT_EQ(got.back(), "Mono 7");
}

// Blank text does not list everything: Hack is left out, the order is not the installed one, and
// the lowercase dejavu name matches yet keeps its installed spelling.
TEST(FontCandidates, NothingTypedOffersTheRecommendedOnesInstalled) {
  const Names installed{"dejavu sans mono", "Menlo", "Noto Sans Mono CJK SC", "Hack"};
  EXPECT_EQ(font_candidates(installed, "  "),
            (Names{"Noto Sans Mono CJK SC", "Menlo", "dejavu sans mono"}));
  EXPECT_TRUE(font_candidates(Names{"Hack"}, "").empty());
  EXPECT_TRUE(font_candidates(Names{}, "").empty());
}

TEST(FontCandidates, TraitsReadAsWritten) {
  EXPECT_EQ(traits_text({true, true}), "等宽 · 含中文");
  EXPECT_EQ(traits_text({true, false}), "等宽");
  EXPECT_EQ(traits_text({false, true}), "不等宽 · 含中文");
  EXPECT_EQ(traits_text({false, false}), "不等宽");
  EXPECT_EQ(font_candidate_id("SF Mono"), "font-SF Mono");
}

}  // namespace
}  // namespace tarv::app::settings
