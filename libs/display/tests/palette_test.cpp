/*
 * Checks the palette functions against fixed values: theme names and colours, the limits of the
 * classifier, and samples from the 256 colours. Most checks run over tables of input and expected
 * result.
 */
#include "tarv/display/palette.hpp"

#include <gtest/gtest.h>

namespace tarv::display {
namespace {

TEST(Palette, CanonicalThemes) {
  // Names match exactly, so a capital letter or a trailing space gives no theme.
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases{
      {"paper", "paper"},   {"light", "paper"},       {"graphite", "graphite"},
      {"dark", "graphite"}, {"black", "black"},       {"Dark", std::nullopt},
      {"", std::nullopt},   {"system", std::nullopt}, {"paper ", std::nullopt},
  };
  for (const auto& [name, canonical] : cases) {
    auto theme = canonical_theme(name);
    // A mismatch ends the test here, so the dereference of canonical below happens only when both
    // sides hold a value.
    ASSERT_EQ(theme.has_value(), canonical.has_value()) << name;
    if (theme) {
      EXPECT_EQ(theme->name, *canonical);
    }
  }
  EXPECT_EQ(canonical_theme("paper")->foreground, (Rgb{0x1d, 0x1d, 0x1f}));
  EXPECT_EQ(canonical_theme("paper")->background, (Rgb{0xff, 0xff, 0xff}));
  EXPECT_EQ(canonical_theme("dark")->foreground, (Rgb{0xe8, 0xea, 0xed}));
  EXPECT_EQ(canonical_theme("dark")->background, (Rgb{0x17, 0x19, 0x1d}));
  EXPECT_EQ(canonical_theme("black")->foreground, (Rgb{0xf5, 0xf5, 0xf5}));
  EXPECT_EQ(canonical_theme("black")->background, (Rgb{0, 0, 0}));
}

TEST(Palette, ClassifyBackground) {
  // Red is the lowest byte: 0x1d1917 is the graphite background, 0x17191d in the usual order. The
  // 06 and 07 rows sit on either side of the near-black limit.
  const std::vector<std::pair<std::uint32_t, std::string_view>> cases{
      {0x000000, "black"},    {0x060606, "black"},    {0x070707, "graphite"},
      {0xffffff, "paper"},    {0x1d1917, "graphite"}, {0x000006, "black"},
      {0x000007, "graphite"}, {0x00ff00, "paper"},  // bright green is light
      {0x0000ff, "graphite"},                       // red in the lowest byte: pure red
  };
  for (const auto& [rgb, name] : cases) {
    EXPECT_EQ(classify_theme_rgb(rgb), name) << std::hex << rgb;
  }
  // Luminance 0.4 is the boundary: grey 170 is just above, 169 below.
  EXPECT_EQ(classify_theme_rgb(0xaaaaaa), "paper");
  EXPECT_EQ(classify_theme_rgb(0xa9a9a9), "graphite");
}

TEST(Palette, TwoHundredFiftySixColours) {
  const auto dark = palette_for(false);
  const auto light = palette_for(true);
  EXPECT_EQ(dark[0], (Rgb{0x2a, 0x2a, 0x2a}));
  EXPECT_EQ(dark[15], (Rgb{0xf5, 0xf5, 0xf5}));
  EXPECT_EQ(light[0], (Rgb{0x1d, 0x1d, 0x1f}));
  EXPECT_EQ(light[15], (Rgb{0x11, 0x12, 0x14}));
  EXPECT_EQ(light[9], (Rgb{0xd9, 0x45, 0x4b}));
  // Entries from 16 on do not depend on the variant, so both must pass the same checks. Index 231
  // is the last cube colour and 232 the first grey.
  for (const auto* colours : {&dark, &light}) {
    EXPECT_EQ((*colours)[16], (Rgb{0, 0, 0}));
    EXPECT_EQ((*colours)[17], (Rgb{0, 0, 95}));
    EXPECT_EQ((*colours)[16 + 36 * 2 + 6 * 3 + 4], (Rgb{135, 175, 215}));
    EXPECT_EQ((*colours)[231], (Rgb{255, 255, 255}));
    EXPECT_EQ((*colours)[232], (Rgb{8, 8, 8}));
    EXPECT_EQ((*colours)[255], (Rgb{238, 238, 238}));
  }
  EXPECT_EQ(palette(), dark);
}

}  // namespace
}  // namespace tarv::display
