/*
 * Checks the palette from scheme byte to colour: which table a byte selects, how entries convert
 * to colours, how tint packs an alpha, and how the application global changes the answer. Table
 * lookups are compared by address, which shows that the constant itself is returned and not a
 * copy.
 */
#include "widgets/palette.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/app.hpp"
#include "tarv/ui/color.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::theme {
namespace {

TEST(Palette, SchemeByteChoosesTheTable) {
  const std::vector<std::pair<int, const Palette*>> cases = {
      {0, &LIGHT}, {1, &DARK}, {2, &BLACK}, {3, &DARK}, {255, &DARK}};
  // The byte is held as an int so that a failure prints it as a number and not as a character.
  for (auto [byte, expected] : cases) EXPECT_EQ(&palette(std::uint8_t(byte)), expected) << byte;
  EXPECT_EQ(scheme_of(7), Scheme::Dark);
}

TEST(Palette, EntriesConvertByTheirForm) {
  EXPECT_EQ(ui::rgb(LIGHT.base_fill).to_u32(), 0xFFFFFFFFu);
  // An RGBA entry is black at alpha 10/255, not a blue.
  EXPECT_EQ(ui::rgba(LIGHT.hover_fill).to_u32(), 0x0000000Au);
  // Some entries share a value in one table and differ in another, so neither can stand in for the
  // other.
  EXPECT_EQ(LIGHT.working, LIGHT.accent);
  EXPECT_NE(DARK.working, DARK.accent);
  EXPECT_EQ(LIGHT.failure, LIGHT.danger);
  EXPECT_NE(BLACK.failure, BLACK.danger);
  EXPECT_EQ(BLACK.window_fill_translucent, 0x0C0C0ECCu);
  EXPECT_EQ(BLACK.window_fill, 0x0C0C0EFFu);
}

TEST(Palette, TintShiftsAnRgbEntryUnderAnAlpha) {
  EXPECT_EQ(tint(0x10B981, 0x26), 0x10B98126u);
  EXPECT_EQ(tint(DARK.accent, 0x99), 0x4C82F799u);
}

TEST(Palette, TheApplicationGlobalPicksTheActiveScheme) {
  ui::testing::ensure_qt();
  ui::testing::TestApp app;
  EXPECT_EQ(&palette(app.app()), &DARK);  // before start-up writes it
  app->set_global(Active{0, false});
  EXPECT_EQ(&palette(app.app()), &LIGHT);
  // Changes the global in place, and the next read sees it without any other call.
  app->update_global<Active>([](Active& a) { a.scheme = 2; });
  EXPECT_EQ(active_scheme(app.app()), Scheme::Black);
}

}  // namespace
}  // namespace tarv::theme
