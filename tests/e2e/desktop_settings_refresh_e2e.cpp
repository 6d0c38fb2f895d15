// What the settings scene reads again and sends on its own, against a real
// service offscreen: the window's sidebar carries the section list (mouse
// and keyboard) and the way back; a window activation checks the agents
// only in their section, the refresh button checks them at once; the
// notifications section reads the permission again when the window is
// activated and sends a test notification to the session's notification
// server; the updates section shows a check while the feed holds it, then
// the refusal of a feed whose signature no key made.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "line_program.hpp"
#include "root/desktop.hpp"
#include "settings/sections.hpp"
#include "settings/settings_view.hpp"
#include "settings_window.hpp"
#include "shell/readiness.hpp"
#include "tarv/ui/testing.hpp"
#include "updates/desktop_updates.hpp"
#include "wait_until.hpp"

namespace tarv::app {
namespace {

using namespace e2e_settings;
namespace fs = std::filesystem;

std::uint64_t checks_done(ui::App& app) {
  const auto* r = readiness::get(app);
  return r ? r->generation : 0;
}

bool checking(ui::App& app) {
  const auto* r = readiness::get(app);
  return r && r->running;
}

// The scene is open, read, and the window's agent check has answered.
bool settled(TestDesktop& win) {
  const auto* r = readiness::get(win.t.app());
  return win.view() && !win.view()->refreshing() && !win.view()->busy() && r && r->loaded &&
         !r->running;
}

TEST_F(SettingsScene, TheSidebarCarriesTheSectionListAndTheWayBack) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.t.run_until_idle();

  // One list, in the sidebar; the scene draws no rail of its own.
  EXPECT_TRUE(win.view()->nav_in_sidebar());
  ASSERT_TRUE(win.w->find("settings-nav"));
  ASSERT_EQ(win.w->window().find_all("settings-nav").size(), 1u);
  const auto sidebar = win.w->get("sidebar").bounds;
  const auto nav = win.w->get("settings-nav").bounds;
  EXPECT_LE(nav.x + nav.width, sidebar.x + sidebar.width + 0.5f);
  EXPECT_GE(win.w->get("settings-scroll").bounds.x, sidebar.x + sidebar.width - 0.5f);
  const auto back = win.w->get("settings-back");
  EXPECT_EQ(back.role, ui::Role::Button);
  EXPECT_EQ(back.label, "返回会话");
  EXPECT_EQ(win.w->get("settings-nav").label, "设置分区");
  EXPECT_TRUE(win.w->get("settings-nav-integrations").selected);

  // The mouse: a row opens its section and takes the keyboard focus.
  win.w->click("settings-nav-notifications");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->section(), 2);
  EXPECT_TRUE(win.w->get("settings-nav-notifications").focused);
  EXPECT_TRUE(win.w->get("settings-nav-notifications").selected);

  // The keyboard: Down and Up move to the next and previous section with
  // the focus; Tab moves the focus only, Enter opens the focused row.
  struct Step {
    std::string key;
    std::uint8_t section;
    std::string focused;
  };
  const Step steps[] = {{"down", 3, "settings-nav-terminal"},
                        {"down", 4, "settings-nav-shortcuts"},
                        {"up", 3, "settings-nav-terminal"},
                        {"tab", 3, "settings-nav-shortcuts"},
                        {"enter", 4, "settings-nav-shortcuts"}};
  for (const auto& s : steps) {
    win.w->press(s.key);
    win.t.run_until_idle();
    EXPECT_EQ(win.view()->section(), s.section) << s.key;
    EXPECT_TRUE(win.w->get(s.focused).focused) << s.key;
    EXPECT_EQ(win.w->get("settings-title").text.find(settings::section(s.section).title), 0u)
        << s.key;
  }
  // The list ends where it ends.
  win.w->click("settings-nav-updates");
  win.w->press("down");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->section(), 8);

  // A window too narrow for the sidebar: the scene draws its own rail.
  win.w->resize({800, 700});
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find("settings-back"));
  EXPECT_FALSE(win.view()->nav_in_sidebar());
  ASSERT_TRUE(win.w->find("settings-nav"));
  ASSERT_EQ(win.w->window().find_all("settings-nav").size(), 1u);
  EXPECT_LE(win.w->get("settings-nav").bounds.x, win.w->get("settings").bounds.x + 0.5f);
  win.w->click("settings-nav-phone");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->section(), 1);
  // The sidebar opened over the narrow window carries the list instead.
  win.w->click("scene-close");
  win.t.run_until_idle();
  ASSERT_FALSE(win.d().settings_scene().shown());
  win.w->click("tool-sessions");
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("narrow-sidebar"));
  win.w->press("cmd-,");
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("narrow-sidebar"));
  EXPECT_TRUE(win.view()->nav_in_sidebar());
  ASSERT_EQ(win.w->window().find_all("settings-nav").size(), 1u);
  EXPECT_TRUE(win.w->find("settings-back"));
  win.w->resize({1100, 700});
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("settings-back"));

  // Back to the sessions: the scene closes, the project sidebar returns.
  win.w->click("settings-back");
  win.t.run_until_idle();
  EXPECT_FALSE(win.d().settings_scene().shown());
  EXPECT_FALSE(win.w->find("settings"));
  EXPECT_FALSE(win.w->find("settings-nav"));
  EXPECT_TRUE(win.w->find("quick-access"));
}

// A session is selected, so the window's own activation check (made for
// the empty workspace) stays out of the way.
TEST_F(SettingsScene, AnActivationChecksTheAgentsOnlyInTheirSectionTheRefreshButtonAtOnce) {
  ASSERT_FALSE(open_shell(project_).empty());
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.d().selected_session(); }))
      << win.d().status();
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return settled(win) && !win.view()->integrations().empty(); }));
  // Some agent program is missing here: the section wants a check.
  ASSERT_TRUE(std::ranges::any_of(win.view()->integrations(),
                                  [](const api::Integration& i) { return !i.cli_installed; }));
  auto& app = win.t.app();
  auto quiet = [&] {
    if (!win.until([&] { return settled(win); })) return false;
    win.t.run_until_idle();
    return win.until([&] { return settled(win); });
  };
  auto activate = [&] {
    win.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) { d.on_window_activated(cx); });
  };

  // Within 5 seconds of the last check an activation asks nothing.
  activate();
  EXPECT_FALSE(checking(app));
  win.t->advance(ui::Millis(6000));
  // Another section: nothing about the agents.
  win.w->click("settings-nav-terminal");
  win.t.run_until_idle();
  activate();
  EXPECT_FALSE(checking(app));
  // Their own section: a check with a fresh environment, then a reload.
  win.w->click("settings-nav-integrations");
  win.t.run_until_idle();
  const auto before = checks_done(app);
  activate();
  EXPECT_TRUE(checking(app));
  ASSERT_TRUE(win.until([&] { return settled(win) && checks_done(app) > before; }));
  // The finished check reloads the records; the button waits for that.
  ASSERT_TRUE(quiet());

  // The refresh button checks at once, however recent the last check.
  const auto again = checks_done(app);
  win.w->click("settings-refresh");
  ASSERT_TRUE(win.until([&] { return settled(win) && checks_done(app) > again; }));
  ASSERT_TRUE(quiet());
  // Elsewhere it only reloads.
  win.w->click("settings-nav-editor");
  win.t.run_until_idle();
  const auto checked = checks_done(app);
  win.w->click("settings-refresh");
  EXPECT_FALSE(checking(app));
  ASSERT_TRUE(quiet());
  EXPECT_EQ(checks_done(app), checked);
}

// A private session bus with nothing on it but what the test starts.
class SessionBus {
 public:
  explicit SessionBus(const fs::path& folder) {
    fs::create_directories(folder);
    const auto config = folder / "bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << folder.string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    daemon_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon",
                                             "--config-file=" + config.string(), "--nofork",
                                             "--print-address=1"});
    e2e::wait_until(
        [&] {
          if (auto line = daemon_->line()) address_ = *line;
          return !address_.empty();
        },
        std::chrono::milliseconds(10000));
  }
  const std::string& address() const { return address_; }

 private:
  std::optional<e2e::LineProgram> daemon_;
  std::string address_;
};

TEST_F(SettingsScene, TheNotificationsSectionReadsThePermissionAgainAndSendsATest) {
  const char* server_program = std::getenv("TARV_FAKE_NOTIFICATION_SERVER");
  if (!server_program || !*server_program || !fs::exists("/usr/bin/dbus-daemon"))
    GTEST_SKIP() << "needs the fake notification server and dbus-daemon";
  SessionBus bus(root_ / "bus");
  ASSERT_FALSE(bus.address().empty());
  // The service the window starts is on this bus.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-notifications");
  win.t.run_until_idle();
  // Nobody shows notifications on this bus yet.
  ASSERT_TRUE(win.view()->permission());
  EXPECT_EQ(win.view()->permission()->status, "denied");
  ASSERT_TRUE(win.w->find("notification-test"));
  EXPECT_EQ(win.w->get("notification-test").label, "发送");

  // A test without a server: the service's failure, never the success text.
  win.w->click("notification-test");
  ASSERT_TRUE(win.until([&] { return !win.view()->busy(); }));
  EXPECT_NE(win.view()->status_line(), settings::test_notification_sent_text);
  EXPECT_FALSE(win.view()->status_line().empty());

  // A server appears; the next activation reads the permission again.
  e2e::LineProgram server({server_program});
  ASSERT_TRUE(server.running());
  bool ready = false;
  ASSERT_TRUE(win.until([&] {
    while (auto line = server.line())
      if (line->find("\"ready\"") != std::string::npos) ready = true;
    return ready;
  }));
  win.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) { d.on_window_activated(cx); });
  ASSERT_TRUE(win.until([&] {
    return win.view()->permission() && win.view()->permission()->status == "authorized";
  }));
  win.t.run_until_idle();
  EXPECT_NE(win.w->get("settings-content").text.find("系统已允许通知"), std::string::npos);

  // Sent, the server hears it and the line says so.
  win.w->click("notification-test");
  std::string heard;
  ASSERT_TRUE(win.until([&] {
    while (auto line = server.line())
      if (line->find("这是一条测试通知") != std::string::npos) heard = *line;
    return !heard.empty() && !win.view()->busy();
  })) << win.view()->status_line();
  EXPECT_EQ(win.view()->status_line(), settings::test_notification_sent_text);
  server.send("quit");
}

// A release folder as an installation holds it: bin/tarv and release.json.
fs::path fake_install(const fs::path& root) {
  auto app = root / "opt" / "tarv";
  fs::create_directories(app / "bin");
  std::ofstream(app / "bin" / "tarv") << "#!/bin/sh\n";
  fs::permissions(app / "bin" / "tarv", fs::perms::owner_all);
  std::ofstream(app / "release.json") << R"({"name":"TARV-vezu","version":"0.0.1","platform":")"
                                      << update::platform_key() << R"("})";
  return app / "bin" / "tarv";
}

TEST_F(SettingsScene, TheUpdatesSectionShowsACheckAndARefusedFeed) {
  if (!fs::exists("/usr/bin/openssl") || !fs::exists("/usr/bin/curl"))
    GTEST_SKIP() << "needs openssl and curl";
  e2e::LineProgram feed({"/usr/bin/python3",
                         std::string(TARV_E2E_GOLDEN_DIR) + "/../update_feed_stand_in.py",
                         root_.string()});
  ASSERT_TRUE(feed.running());
  std::string address;
  ASSERT_TRUE(e2e::wait_until(
      [&] {
        if (auto line = feed.line()) address = *line;
        return !address.empty();
      },
      std::chrono::milliseconds(30000)));
  const auto space = address.find(' ');
  ASSERT_NE(space, std::string::npos) << address;

  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  updates::Prefs prefs;
  prefs.automatic = false;
  auto updater = updates::DesktopUpdates::start(
      win.t.app(),
      {root_ / "update-data", root_ / "update-cache", "0.0.1", fake_install(root_),
       updates::Clock::now(), prefs},
      update::Feed{address.substr(0, space), std::string(update::kBuiltInPublicKey),
                   address.substr(space + 1)});
  win.t.app().set_global(updater);
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-updates");
  win.t.run_until_idle();
  auto status = [&] { return win.w->get("update-status").text; };
  EXPECT_NE(status().find("自动检查已关闭，可随时点击「立即检查」。"), std::string::npos)
      << status();

  // While the feed holds its answer the section shows the check, and the
  // button waits for it.
  win.w->click("update-check");
  bool asked = false;
  ASSERT_TRUE(win.until([&] {
    while (auto line = feed.line()) asked = asked || *line == "asked";
    return asked;
  }));
  win.t.run_until_idle();
  EXPECT_NE(status().find("正在检查…"), std::string::npos) << status();
  EXPECT_EQ(win.w->get("update-check").label, "立即检查，暂不可用");
  win.w->click("update-check");  // drawn disabled: no second check
  EXPECT_TRUE(std::holds_alternative<updates::Checking>(updater->updater().state().phase));

  // The manifest comes with a signature no key made: refused, and said.
  feed.send("answer");
  ASSERT_TRUE(win.until(
      [&] { return std::holds_alternative<updates::Failed>(updater->updater().state().phase); }));
  win.t.run_until_idle();
  EXPECT_NE(status().find("无法验证更新信息，已取消下载，稍后会自动重试。"), std::string::npos)
      << status();
  EXPECT_EQ(win.w->get("update-check").label, "立即检查");
  EXPECT_FALSE(win.w->find("update-restart"));
  feed.send("quit");
}

}  // namespace
}  // namespace tarv::app
