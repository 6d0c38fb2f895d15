// The settings scene's colour roles in each of the window's three schemes,
// and the card builder drawing with the role of its scheme.

#include "settings/roles.hpp"

#include <gtest/gtest.h>

#include "widgets/palette.hpp"

namespace tarv::app::settings {
namespace {

struct Case {
  const theme::Palette* palette;
  Roles want;
};

TEST(SettingsRoles, EachSchemeGivesItsValues) {
  const Case cases[] = {
      {&theme::LIGHT,
       {0xF5F5F7, 0x0000000A, 0x00000012, 0x0000001A, 0x1D1D1F, 0x52525B, 0x71717A, 0x2563EB,
        0x0000000F, 0xC27803, 0xFFFFFF, 0x9CA3AF, 0x15803D, 0x00000012}},
      {&theme::DARK,
       {0x1E2127, 0xFFFFFF0F, 0xFFFFFF1A, 0xFFFFFF1C, 0xE8EAED, 0xA1A7B3, 0x7E8592, 0x4C82F7,
        0xFFFFFF12, 0xFFB900, 0x17191D, 0x565C68, 0x10B981, 0xFFFFFF14}},
      {&theme::BLACK,
       {0x0E0E0E, 0xFFFFFF10, 0xFFFFFF1C, 0xFFFFFF1F, 0xF5F5F5, 0xA1A1A1, 0x8F8F8F, 0x346BF1,
        0xFFFFFF12, 0xFFB900, 0x000000, 0x5C5C5C, 0x00BC7D, 0xFFFFFF14}},
  };
  for (const auto& c : cases) EXPECT_EQ(roles(*c.palette), c.want);
}

}  // namespace
}  // namespace tarv::app::settings
