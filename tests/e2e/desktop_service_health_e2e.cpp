// The window reading the service's health against a real service whose
// program file is replaced under it, offscreen: coming back to the window
// checks the service and warns that it runs an outdated copy; connecting
// again to an outdated service that runs no session ends on a fresh one.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "processes_in.hpp"
#include "root/desktop.hpp"
#include "settings/sections.hpp"
#include "settings/settings_view.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class HealthAgainstService : public e2e::DesktopTest {
 protected:
  HealthAgainstService() : DesktopTest("desktop-health") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    // The service runs from a copy of its own that the test can replace.
    copy_ = bin_ / "tarv-core";
    fs::copy_file(core_, copy_);
  }

  // A new program file at the same path, as an update leaves it.
  void replace_program() {
    fs::remove(copy_);
    fs::copy_file(core_, copy_);
  }

  fs::path bin_, copy_;
};

TEST_F(HealthAgainstService, AWindowComingBackAsksAboutAReplacedServiceWhenItsStatusAsksForAccess) {
  e2e::ShownDesktop shown(data_dir_, project_, copy_.string(), {1000, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  const auto& d = desktop.read();
  // The health question asked on connecting is answered before the
  // program file changes: that answer is the one that may switch.
  ASSERT_TRUE(
      t->run_until([&] { return d.synced() && !d.busy() && d.last_core_status(); }, 20000ms))
      << d.status();
  const auto before = e2e::processes_in("serve", data_dir_);
  ASSERT_EQ(before.size(), 1u);

  replace_program();
  // Coming back to the window asks the service about itself again only
  // while something asks for it: here the status line asking for folder
  // access. Its program file was replaced: the report says so.
  const auto access = refusals::message(protocol::Refusal::WorkspacePermissionDenied);
  desktop.update([&](Desktop& dk, ui::Context<Desktop>& cx) {
    dk.set_notice(status::NoticeTone::Warning, std::string(access));
    dk.on_window_activated(cx);
  });
  ASSERT_TRUE(t->run_until(
      [&] { return d.last_core_status() && d.last_core_status()->image_health == "severed"; },
      20000ms))
      << d.status();
  // The service keeps running: asking is all the window does.
  EXPECT_EQ(e2e::processes_in("serve", data_dir_), before);
}

// A reconnection to an outdated service with nothing running ends on the
// installed copy: the old service is retired, a fresh one answers, the
// window syncs with it and has nothing to warn about.
TEST_F(HealthAgainstService, AnOutdatedServiceWithoutSessionsIsSwitchedOnReconnect) {
  e2e::ShownDesktop shown(data_dir_, project_, copy_.string(), {1000, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  const auto& d = desktop.read();
  // The health question asked on connecting is answered before the
  // program file changes: that answer is the one that may switch.
  ASSERT_TRUE(
      t->run_until([&] { return d.synced() && !d.busy() && d.last_core_status(); }, 20000ms))
      << d.status();
  const auto before = e2e::processes_in("serve", data_dir_);
  ASSERT_EQ(before.size(), 1u);

  replace_program();
  desktop.update(
      [&](Desktop& dk, ui::Context<Desktop>& cx) { dk.run_command(commands::Reconnect{}, cx); });
  ASSERT_TRUE(t->run_until(
      [&] {
        const auto now = e2e::processes_in("serve", data_dir_);
        return now.size() == 1u && now != before && d.synced() && !d.busy();
      },
      30000ms))
      << d.status();
  const auto after = e2e::processes_in("serve", data_dir_);
  // Coming back to the window asks the fresh service: it is current.
  desktop.update([&](Desktop& dk, ui::Context<Desktop>& cx) { dk.on_window_activated(cx); });
  ASSERT_TRUE(t->run_until([&] { return !d.busy(); }, 20000ms));
  t->advance(ui::Millis(200));
  EXPECT_EQ(d.status().find("请点击「重启后台服务」"), std::string::npos) << d.status();
  EXPECT_EQ(e2e::processes_in("serve", data_dir_), after);
}

// The service's rights go with its process: after a restart, settings left
// open read the permission states again, on any section they show.
TEST_F(HealthAgainstService, ARestartRefreshesThePermissionsOfOpenSettings) {
  e2e::ShownDesktop shown(data_dir_, project_, core_, {1000, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  const auto& d = desktop.read();
  ASSERT_TRUE(
      t->run_until([&] { return d.synced() && !d.busy() && d.last_core_status(); }, 20000ms))
      << d.status();
  desktop.update([&](Desktop& dk, ui::Context<Desktop>& cx) {
    settings::SettingsRouting::open(Desktop::settings_host(), dk,
                                    settings::section_index("terminal"), cx);
  });
  t->run_until_idle();
  const auto view = d.settings_scene().view();
  ASSERT_TRUE(view);
  ASSERT_FALSE(view->read().core_status());
  const auto before = e2e::processes_in("serve", data_dir_);

  desktop.update([&](Desktop& dk, ui::Context<Desktop>& cx) { dk.restart_core(cx); });
  auto* dialogs = t->scripted_dialogs();
  ASSERT_TRUE(dialogs && dialogs->prompts().size() == 1u);
  ASSERT_EQ(dialogs->prompts()[0].answers, (std::vector<std::string>{"取消", "重启后台服务"}));
  dialogs->answer_open(1);
  ASSERT_TRUE(t->run_until([&] { return d.status() == "后台服务已重启并重新连接。"; }, 20000ms))
      << d.status();
  EXPECT_NE(e2e::processes_in("serve", data_dir_), before);
  // The new service answered the settings' own reading of its state.
  ASSERT_TRUE(t->run_until(
      [&] { return view->read().core_status() && !view->read().permissions_loading(); }, 20000ms));
  EXPECT_EQ(e2e::processes_in("serve", data_dir_),
            std::vector<pid_t>{static_cast<pid_t>(view->read().core_status()->pid)});
}

}  // namespace
}  // namespace tarv::app
