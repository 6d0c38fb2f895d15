/*
 * Runs the font measuring and the family listing against real font files on the machine. The first
 * test measures single files by path, the second looks up known families in the full list. Both
 * skip when the fonts they need are absent, so a bare machine reports a skip and not a failure.
 */
#include "settings/installed_fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace tarv::app::settings {
namespace {

TEST(InstalledFonts, TraitsAreMeasuredInTheFontFile) {
  struct Case {
    const char* file;
    FontTraits traits;
  };
  // Fonts the set-up installs (fonts-dejavu-core, fonts-noto-core); a file that is not
  // there has neither trait.
  const Case cases[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", {.monospace = true, .cjk = false}},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", {.monospace = false, .cjk = false}},
      // It claims monospace spacing, and has no Latin letters of one width
      // (fonts-noto-core).
      {"/usr/share/fonts/truetype/noto/NotoSansSignWriting-Regular.ttf",
       {.monospace = false, .cjk = false}},
      {"/nonexistent/font.ttf", {.monospace = false, .cjk = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The nonexistent path is exempt from the skip, because its absence is the case under test.
    // Any other missing file ends the whole test here, later cases included.
    if (!std::string_view(c.file).starts_with("/nonexistent") && !std::filesystem::exists(c.file))
      GTEST_SKIP() << c.file << " is not installed";
    const auto got = measure_font_traits({.file = c.file, .index = 0});
    EXPECT_EQ(got.monospace, c.traits.monospace);
    EXPECT_EQ(got.cjk, c.traits.cjk);
  }
}

TEST(InstalledFonts, TheListHasProportionalFamiliesWithAFaceEach) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    GTEST_SKIP() << "the set-up's fonts are not installed";
  const auto fonts = read_installed_fonts();
  for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono"}) {
    SCOPED_TRACE(family);
    EXPECT_NE(std::ranges::find(fonts.families, family), fonts.families.end());
    // A family must also be a key in faces, not just a name in the list.
    EXPECT_TRUE(fonts.faces.contains(family));
  }
}

}  // namespace
}  // namespace tarv::app::settings
