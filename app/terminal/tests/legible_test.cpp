/*
 * Checks that legible_for_cell returns a foreground colour readable on a cell's background, and
 * that the required contrast depends on the terminal's default background as well. Fixed cases pin
 * the thresholds. A grid of colours then recomputes the blend towards white or black independently
 * of the function, using contrast and luminance as the measures.
 */
#include "terminal/legible.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarv::app::terminal {
namespace {

constexpr vt::Rgb grey(std::uint8_t v) { return {v, v, v}; }
constexpr vt::Rgb kWhite = grey(255), kBlack = grey(0), kDarkDefault{0x17, 0x19, 0x1D};

TEST(Legible, ContrastRange) {
  EXPECT_NEAR(contrast(kBlack, kWhite), 21.0f, 1e-4f);
  EXPECT_NEAR(contrast(kWhite, kBlack), 21.0f, 1e-4f);
  EXPECT_FLOAT_EQ(contrast(grey(90), grey(90)), 1.0f);
}

// The two grey(140) on grey(60) rows differ only in default_bg. Their contrast is about 3.3, which
// passes the 3.0 asked in a dark terminal and fails the 4.5 asked in a light one.
TEST(Legible, ThresholdsByCase) {
  struct Case {
    const char* name;
    vt::Rgb fg, bg, default_bg;
    bool unchanged;
  };
  const Case cases[] = {
      {"black on white", kBlack, kWhite, kWhite, true},
      {"mid-grey own default needs 4.5 (3.9 is short)", grey(80), grey(180), grey(180), false},
      {"mid-grey own default, black passes", kBlack, grey(180), grey(180), true},
      {"dark own default needs only 3.0 (3.3 passes)", grey(96), kBlack, kBlack, true},
      {"dark cell in dark terminal, lighter text: 3.0", grey(140), grey(60), kDarkDefault, true},
      {"dark cell in dark terminal, darker text: 4.5", grey(50), grey(150), kDarkDefault, false},
      {"dark cell in light terminal: 4.5", grey(140), grey(60), kWhite, false},
  };
  for (const auto& c : cases) {
    const vt::Rgb got = legible_for_cell(c.fg, c.bg, c.default_bg);
    EXPECT_EQ(got == c.fg, c.unchanged) << c.name;
    if (!c.unchanged) {
      EXPECT_GE(contrast(got, c.bg), c.bg == c.default_bg ? 4.5f : 3.0f) << c.name;
    }
  }
}

TEST(Legible, ForegroundEqualToBackgroundMovesInSixteenths) {
  // Black on black: white is the target and 96 (6/16 of the way, rounded)
  // is the first grey reaching 3.0 against black; 80 (5/16) is not enough.
  EXPECT_EQ(legible_for_cell(kBlack, kBlack, kBlack), grey(96));
  EXPECT_LT(contrast(grey(80), kBlack), 3.0f);
  // Against white nothing short of black reaches 4.5 from white itself.
  const vt::Rgb got = legible_for_cell(kWhite, kWhite, kWhite);
  EXPECT_GE(contrast(got, kWhite), 4.5f);
}

// None of these backgrounds equals kDarkDefault, so the function sees cells with a colour of their
// own.
TEST(Legible, ResultStaysOnTheLineTowardsTheTarget) {
  const vt::Rgb bgs[] = {grey(0), grey(30), grey(128), grey(200), {200, 30, 30}, {20, 40, 120}};
  const vt::Rgb fgs[] = {{90, 90, 90}, {10, 200, 10}, {250, 250, 0}, {0, 0, 255}, {130, 60, 200}};
  for (const auto& bg : bgs) {
    for (const auto& fg : fgs) {
      const vt::Rgb got = legible_for_cell(fg, bg, kDarkDefault);
      if (got == fg) continue;
      const float lb = luminance(bg);
      // Compares the contrast of white on bg with that of black on bg; a tie goes to white. For
      // grey(128) it is about 3.9 against 5.3, so the target is black.
      const vt::Rgb target = 1.05f / (lb + 0.05f) >= (lb + 0.05f) / 0.05f ? kWhite : kBlack;
      bool on_line = false;
      for (int k = 1; k <= 16 && !on_line; ++k) {
        // For example 90 towards 255 at k = 4 gives 90 + 165 * 4 / 16 = 131.25, stored as 131.
        const auto at = [&](std::uint8_t f, std::uint8_t t) {
          return std::uint8_t(std::round(f + (float(t) - f) * k / 16.0f));
        };
        // All three channels must match at the same k, otherwise the hue would drift off the line.
        on_line = got == vt::Rgb{at(fg.r, target.r), at(fg.g, target.g), at(fg.b, target.b)};
      }
      EXPECT_TRUE(on_line) << int(fg.r) << "," << int(fg.g) << "," << int(fg.b) << " on "
                           << int(bg.r);
    }
  }
}

}  // namespace
}  // namespace tarv::app::terminal
