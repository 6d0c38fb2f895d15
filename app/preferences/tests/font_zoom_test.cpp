// The zoom keys' size rule: a step of one point at a time inside the
// bounds, the reset to the fresh record's size, and no change (nothing to
// send) at a bound or at the default.
#include "preferences/font_zoom.hpp"

#include <gtest/gtest.h>

namespace tarv::app::preferences {
namespace {

struct Case {
  float current;
  FontZoom mode;
  float step;
  std::optional<float> expected;
};

TEST(FontZoom, StepsClampsAndResets) {
  const Case cases[] = {
      {13, FontZoom::Step, 1, 14},
      {13, FontZoom::Step, -1, 12},
      {35, FontZoom::Step, 1, 36},
      {36, FontZoom::Step, 1, std::nullopt},
      {9, FontZoom::Step, -1, 8},
      {8, FontZoom::Step, -1, std::nullopt},
      // A size kept from outside the bounds comes back inside them.
      {40, FontZoom::Step, 1, 36},
      {5, FontZoom::Step, -1, 8},
      {20, FontZoom::Reset, 0, 13},
      {8, FontZoom::Reset, 0, 13},
      {13, FontZoom::Reset, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " mode " << int(c.mode) << " step " << c.step);
    EXPECT_EQ(zoomed_font_size(c.current, c.mode, c.step), c.expected);
  }
}

}  // namespace
}  // namespace tarv::app::preferences
