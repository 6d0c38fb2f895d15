// The window chrome's buttons, clicked in a window against a scripted
// service: each takes the road of the command it stands for, so it does
// what that command's key or palette row does.
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "settings/sections.hpp"
#include "settings/settings_view.hpp"
#include "sidebar/tests/sessions.hpp"
#include "window/notice_bar.hpp"

namespace tarv::app {
namespace {

struct Chrome : app::testing::ScriptedDesktop {
  explicit Chrome(std::vector<protocol::Session> sessions)
      : ScriptedDesktop(std::move(sessions), {1100, 700}) {}
  bool ready() {
    return link && serve_until([&] { return d().synced(); });
  }
  bool settings_shown() { return d().settings_scene().shown(); }
};

// The toolbar's search button is the quick-access key: from the settings
// page both leave the page and open the general palette.
TEST(ChromeButtons, TheSearchButtonActsAsTheQuickAccessKey) {
  ui::testing::ensure_qt();
  Chrome s({app::testing::session("a", "/p")});
  ASSERT_TRUE(s.ready());
  s.run(commands::SelectSession{"l-a"});
  s.t.run_until_idle();
  ASSERT_TRUE(s.w->find("tool-search"));
  s.w->click("tool-search");
  s.t.run_until_idle();
  EXPECT_TRUE(s.d().palette_state().open);
  EXPECT_EQ(s.d().palette_state().mode, palette::PaletteMode::General);
  s.w->press("escape");
  s.run(commands::OpenSettings{});
  s.t.run_until_idle();
  ASSERT_TRUE(s.settings_shown());
  ASSERT_TRUE(s.w->find("tool-search"));
  s.w->click("tool-search");
  s.t.run_until_idle();
  EXPECT_TRUE(s.d().palette_state().open);
  EXPECT_FALSE(s.settings_shown()) << "the quick-access key leaves the settings page too";
}

// The notice bar's restart button restarts the run it was offered for,
// as the run's menu entry does: the window asks first.
TEST(ChromeButtons, TheNoticeRestartButtonAsksToRestartItsRun) {
  ui::testing::ensure_qt();
  Chrome s({app::testing::session("a", "/p"), app::testing::session("b", "/p")});
  ASSERT_TRUE(s.ready());
  s.run(commands::SelectSession{"l-a"});
  s.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
    d.set_notice(status::NoticeTone::Warning, std::string(window::folder_permission_text()));
    cx.notify();
  });
  s.t.run_until_idle();
  ASSERT_TRUE(s.w->find("notice-restart-agent"));
  s.w->click("notice-restart-agent");
  ASSERT_TRUE(s.prompt_says("重启 Agent（开始新对话）"));
  EXPECT_EQ(s.d().selected_launch(), "l-a");
  s.answer_prompt(0);
}

// The reminders link opens the settings on the agents section, as the
// settings command does followed by the section.
TEST(ChromeButtons, TheRemindersLinkOpensTheAgentsSection) {
  ui::testing::ensure_qt();
  auto quiet = app::testing::session("a", "/p");
  quiet.details.integration_enabled = false;
  Chrome s({quiet});
  ASSERT_TRUE(s.ready());
  s.run(commands::SelectSession{"l-a"});
  // Another section first: the link must move the page to its own.
  s.run(commands::ShowShortcuts{});
  ASSERT_TRUE(s.settings_shown());
  s.run(commands::SelectSession{"l-a"});
  s.t.run_until_idle();
  ASSERT_FALSE(s.settings_shown());
  ASSERT_TRUE(s.w->find("status-settings"));
  s.w->click("status-settings");
  s.t.run_until_idle();
  ASSERT_TRUE(s.settings_shown());
  ASSERT_TRUE(s.d().settings_scene().view());
  EXPECT_EQ(s.d().settings_scene().view()->read().section(),
            settings::section_index("integrations"));
}

}  // namespace
}  // namespace tarv::app
