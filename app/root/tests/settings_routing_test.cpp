// What opening the settings does to the status line, offscreen without a
// service: a success already read goes, anything still asking the user's
// attention stays.
#include <gtest/gtest.h>

#include "root/desktop.hpp"
#include "root/tests/offline_desktop.hpp"
#include "settings/sections.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

struct SettingsFixture : app::testing::OfflineDesktop {
  SettingsFixture() {
    open_window();
    // The failed connect writes its own status; the cases come after it.
    (void)t->run_until([&] { return !desktop.read().busy(); }, ui::Millis(10000));
    t.run_until_idle();
  }
  void say(status::NoticeTone tone, std::string text) {
    desktop.update([&](Desktop& d, ui::Context<Desktop>&) { d.set_notice(tone, std::move(text)); });
  }
  void open_settings(std::optional<std::uint8_t> section = std::nullopt) {
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      settings::SettingsRouting::open(Desktop::settings_host(), d, section, cx);
    });
    t.run_until_idle();
  }
  const std::string& status() { return desktop.read().status(); }
};

TEST(SettingsRouting, OpeningTheSettingsClearsOnlyASuccessStatus) {
  ui::testing::ensure_qt();
  struct Case {
    status::NoticeTone tone;
    const char* text;
    bool cleared;
  };
  const Case cases[] = {
      {status::NoticeTone::Success, "后台服务已重启并重新连接。", true},
      {status::NoticeTone::Warning, "后台服务已重启；原有 2 个异常旧会话保持未停。", false},
      {status::NoticeTone::Progress, "正在重启后台服务…", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsFixture f;
    f.say(c.tone, c.text);
    f.open_settings();
    ASSERT_TRUE(f.desktop.read().settings_scene().shown());
    EXPECT_EQ(f.status(), c.cleared ? "" : c.text);
  }
}

// Moving between sections of settings already open is no new opening: a
// success said meanwhile stays until it is read.
TEST(SettingsRouting, ASectionOfOpenSettingsKeepsTheStatus) {
  ui::testing::ensure_qt();
  SettingsFixture f;
  f.open_settings();
  f.say(status::NoticeTone::Success, "后台服务已重启并重新连接。");
  f.open_settings(settings::section_index("permissions"));
  EXPECT_EQ(f.status(), "后台服务已重启并重新连接。");
}

}  // namespace
}  // namespace tarv::app
