/*
 * Covers the way from a font setting to the font a cell is drawn with. Raw family names are tidied
 * into a list, a setting is matched against the installed names, and the outcome becomes a
 * terminal font whose weight and slant then follow the cell. The last test runs the same steps on
 * the real text system and checks which family draws each character.
 */
#include "terminal/fonts.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"

namespace tarv::app::terminal::fonts {
namespace {

TEST(Fonts, FamilyListIsTidy) {
  // Names sort without regard to case, ties keep their input order, and only equal neighbours are
  // merged. Here b, B, b stay three entries because B stands between the two equal ones, while x,
  // x, X below becomes x, X.
  EXPECT_EQ(tidy_families({"b", ".Hidden", "  ", "", "A", "a", "B", "b", "Noto Sans Mono"}),
            (std::vector<std::string>{"A", "a", "b", "B", "b", "Noto Sans Mono"}));
  EXPECT_EQ(tidy_families({"x", "x", "X"}), (std::vector<std::string>{"x", "X"}));
}

TEST(Fonts, SettingsMatchInstalledFamilies) {
  InstalledFonts installed;
  // Before the list is known every name passes as written.
  EXPECT_EQ(installed.installed_family(std::string("  My Font ")), "My Font");
  installed.set({"DejaVu Sans Mono", "Noto Sans Mono CJK SC"});
  struct Case {
    std::optional<std::string> setting;
    std::optional<std::string> family;
  };
  // Spaces around a setting and its letter case are ignored, and the answer uses the installed
  // spelling. The whole name must match, so "DejaVu Sans Mon" finds nothing.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {std::string("   "), std::nullopt},
      {std::string(" dejavu sans mono "), "DejaVu Sans Mono"},
      {std::string("DEJAVU SANS MONO"), "DejaVu Sans Mono"},
      {std::string("Menlo"), std::nullopt},
      {std::string("DejaVu Sans Mon"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(installed.installed_family(c.setting), c.family);
}

TEST(Fonts, WeightsAndCellStyles) {
  // Without a setting the last argument supplies the family. Weights are held to 100 through 900:
  // 50 becomes 100, and 950 below becomes 900.
  const TerminalFont light = terminal_font(std::nullopt, 50, "DejaVu Sans Mono");
  EXPECT_EQ(light.family, "DejaVu Sans Mono");
  EXPECT_EQ(light.weight, 100);
  EXPECT_EQ(terminal_font(std::string("Noto Sans Mono"), 950, "x").weight, 900);
  // Ligatures and contextual alternates are switched off, since they could join or reshape letters
  // across neighbouring cells.
  EXPECT_EQ(light.features, (std::vector<std::pair<std::string, int>>{{"liga", 0}, {"calt", 0}}));

  vt::Cell bold;
  bold.bold = true;
  // Bold is relative to the base weight: 500 gives 700 and 600 gives 800.
  EXPECT_EQ(styled_font(terminal_font({}, 500, "m"), bold).weight, 700);
  EXPECT_EQ(styled_font(terminal_font({}, 600, "m"), bold).weight, 800);
  vt::Cell italic;
  italic.italic = true;
  const TerminalFont i = styled_font(terminal_font({}, 400, "m"), italic);
  EXPECT_TRUE(i.italic);
  EXPECT_EQ(i.weight, 400);
}

// Through the real text system: the monospace family fontconfig picks, the
// installed list, and CJK drawn from the Noto CJK fallback.
TEST(Fonts, SystemMonospaceAndCjkFallback) {
  ui::testing::TestApp app;
  auto& text = app->text_system();
  const std::string mono = system_monospace(text);
  EXPECT_TRUE(mono == "DejaVu Sans Mono" || mono == "Noto Sans Mono") << mono;

  InstalledFonts installed;
  const auto families = installed.refresh(text);
  EXPECT_TRUE(installed.installed_family(std::string("dejavu sans mono")).has_value());
  for (const auto& f : families) EXPECT_FALSE(f.starts_with('.')) << f;

  const TerminalFont font = terminal_font(std::nullopt, 400, mono);
  ui::ResolvedText style;
  style.family = font.family;
  style.size = 14;
  // One start position for each character, a cell of 8.4 apart.
  const float xs[] = {0, 8.4f};
  const ui::CellText cells = text.shape_cells("a中", xs, style);
  ASSERT_EQ(cells.glyph_count(), 2u);
  EXPECT_EQ(cells.family_of(0), mono);
  EXPECT_NE(cells.family_of(1).find("CJK"), std::string::npos) << cells.family_of(1);
}

}  // namespace
}  // namespace tarv::app::terminal::fonts
