// The window follows the system's light or dark setting while it runs,
// offscreen and without a service: the scheme every view draws with, the
// sidebar's colours, and a fixed theme setting that keeps its own.

#include <gtest/gtest.h>

#include <fstream>

#include "root/desktop.hpp"
#include "root/tests/offline_desktop.hpp"
#include "shell/theme.hpp"
#include "tarv/ui/color.hpp"
#include "tarv/ui/testing.hpp"
#include "widgets/palette.hpp"

namespace tarv::app {
namespace {

struct Fixture : app::testing::OfflineDesktop {
  explicit Fixture(std::optional<std::string> theme = std::nullopt) {
    if (theme)
      std::ofstream(dir.path() / "preferences.json")
          << R"({"terminal_theme":")" << *theme << R"("})";
    t->set_appearance(ui::Appearance::Dark);
    t->set_global(theme::Display{1, false});
    t->set_global(theme::Active{1, false});
    open_window();
    t.run_until_idle();
  }
  std::uint8_t shown() { return t->global<theme::Display>().scheme; }
  std::uint8_t active() { return t->global<theme::Active>().scheme; }
};

TEST(AppearanceSync, AThemeFollowingTheSystemSwitchesEveryViewWhileRunning) {
  ui::testing::ensure_qt();
  Fixture f;
  EXPECT_EQ(f.w->get("sidebar").background, ui::rgb(theme::DARK.panel_fill));
  f.t->set_appearance(ui::Appearance::Light);
  f.t.run_until_idle();
  EXPECT_EQ(f.shown(), 0);
  EXPECT_EQ(f.active(), 0);
  EXPECT_EQ(f.w->get("sidebar").background, ui::rgb(theme::LIGHT.panel_fill));
  f.t->set_appearance(ui::Appearance::VibrantDark);
  f.t.run_until_idle();
  EXPECT_EQ(f.shown(), 1);
  EXPECT_EQ(f.w->get("sidebar").background, ui::rgb(theme::DARK.panel_fill));
}

TEST(AppearanceSync, AFixedThemeKeepsItsSchemeAndChrome) {
  ui::testing::ensure_qt();
  struct Case {
    std::string theme;
    std::uint8_t scheme;
    ui::Appearance system, kept;
  };
  const std::vector<Case> cases = {
      {"black", 2, ui::Appearance::Light, ui::Appearance::Dark},
      {"light", 0, ui::Appearance::Dark, ui::Appearance::Light},
  };
  for (const auto& c : cases) {
    Fixture f(c.theme);
    f.t->set_global(theme::Display{c.scheme, false});
    f.t->set_appearance(c.kept);
    f.t.run_until_idle();
    f.t->set_appearance(c.system);
    f.t.run_until_idle();
    EXPECT_EQ(f.shown(), c.scheme) << c.theme;
    EXPECT_EQ(f.t->appearance(), c.kept) << c.theme;
  }
}

TEST(AppearanceSync, ASchemeWrittenOtherwiseIsCorrectedByTheNextChange) {
  ui::testing::ensure_qt();
  // "Black" with a capital letter is no fixed theme: it follows the system.
  Fixture f("Black");
  f.t->set_appearance(ui::Appearance::Light);
  f.t.run_until_idle();
  EXPECT_EQ(f.shown(), 0);
}

}  // namespace
}  // namespace tarv::app
