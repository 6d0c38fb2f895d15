/*
 * Checks the monospace test on single font files, then the family list as a whole. The measured
 * ASCII widths decide, not what a font claims about itself, and the sign-writing font is the
 * example that separates the two. Both tests skip when a font they need is absent.
 */
#include "settings/monospace_families.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tarv::app::settings {
namespace {

// Fonts the set-up installs (fonts-dejavu-core, fonts-noto-core).
constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kProportional = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// It claims monospace spacing, and has no Latin letters of one width.
constexpr const char* kSignWriting =
    "/usr/share/fonts/truetype/noto/NotoSansSignWriting-Regular.ttf";

TEST(MonospaceFamilies, OnlyFacesWithOneAsciiAdvancePass) {
  for (const char* file : {kMono, kProportional, kSignWriting})
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  EXPECT_TRUE(even_ascii_advances(kMono, 0));
  EXPECT_FALSE(even_ascii_advances(kProportional, 0));
  EXPECT_FALSE(even_ascii_advances(kSignWriting, 0));
  // A file that cannot be opened counts as not monospace and raises no error.
  EXPECT_FALSE(even_ascii_advances("/nonexistent/font.ttf", 0));
}

TEST(MonospaceFamilies, TheListOffersMonospaceFamiliesOnly) {
  if (!std::filesystem::exists(kMono) || !std::filesystem::exists(kSignWriting))
    GTEST_SKIP() << "the set-up's fonts are not installed";
  const auto families = monospace_families();
  EXPECT_NE(std::ranges::find(families, "DejaVu Sans Mono"), families.end());
  // Looks for the name anywhere in the family, so a variant with words around it would fail too.
  for (const auto& f : families) EXPECT_EQ(f.find("SignWriting"), std::string::npos) << f;
}

}  // namespace
}  // namespace tarv::app::settings
