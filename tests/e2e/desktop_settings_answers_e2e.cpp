// What the settings scene does with answers that come late, come older
// than what it shows, or never come, against a real service offscreen:
// typed editor fields stay dirty until a reply of their revision confirms
// them; a refresh answered with an older record still ends its line; a
// re-check whose thread cannot start or ends empty leaves the buttons
// working; the font size keys reach the open view; a pairing that ends
// without an answer still reads the phones again; a failed push test shows
// at once; the panel badge card reads what this machine offers.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "integrations/phone_link.hpp"
#include "root/desktop.hpp"
#include "settings/action_pipeline.hpp"
#include "settings/badge_permission.hpp"
#include "settings/settings_view.hpp"
#include "settings_window.hpp"
#include "shell/background.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

using namespace e2e_settings;
namespace fs = std::filesystem;

// Refuses every thread, as a process at its thread limit does.
struct Refuse : runtime::ThreadSpawner {
  void spawn(std::move_only_function<void()>) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

// Starts the thread but drops the first `drops` jobs unrun: their callers
// see the channel close without a value.
struct DropFirst : runtime::ThreadSpawner {
  explicit DropFirst(int drops) : left(drops) {}
  void spawn(std::move_only_function<void()> body) override {
    if (left > 0) {
      --left;
      return;
    }
    runtime::ThreadSpawner::spawn(std::move(body));
  }
  int left;
};

// A record far newer than any this service has written, as the window
// hands the view after a write of its own.
constexpr std::uint64_t far_ahead = 1000000;

class SettingsAnswers : public SettingsScene {
 protected:
  // The window open on the scene at `section`, read and idle.
  void open(TestDesktop& win, const std::string& section) {
    ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
    win.w->press("cmd-,");
    ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
    win.w->click("settings-nav-" + section);
    ASSERT_TRUE(win.until([&] {
      return !win.view()->refreshing() && !win.view()->busy() && !win.view()->permissions_loading();
    }));
    win.t.run_until_idle();
  }
  void write_ahead(TestDesktop& win) {
    win.view_entity().update([](settings::SettingsView& v, settings::SettingsView::Cx& cx) {
      v.record_written(v.settings(), far_ahead, cx);
    });
  }
};

TEST_F(SettingsAnswers, TypedEditorFieldsStayUntilAReplyOfTheirRevisionConfirmsThem) {
  TestDesktop win(data_dir_, project_, core_);
  open(win, "editor");
  win.w->click("editor-executable");
  win.w->type("/usr/bin/vi");
  ASSERT_TRUE(win.view()->editor_dirty());
  write_ahead(win);

  win.w->click("save-editor");
  ASSERT_TRUE(win.until([&] { return !win.view()->busy(); }));
  EXPECT_EQ(win.view()->status_line(), settings::older_settings_text);
  // The older reply confirmed nothing: the field keeps the text, still
  // unsaved, and the save button still works.
  EXPECT_TRUE(win.view()->editor_dirty());
  EXPECT_EQ(win.view()->editor_fields().executable.read().text(), "/usr/bin/vi");
  win.t.run_until_idle();
  EXPECT_EQ(win.w->get("save-editor").label, "保存编辑器");

  // A reload answered with the service's record leaves the text alone.
  win.w->click("settings-refresh");
  ASSERT_TRUE(win.until([&] { return !win.view()->refreshing(); }));
  EXPECT_EQ(win.view()->editor_fields().executable.read().text(), "/usr/bin/vi");
  EXPECT_TRUE(win.view()->editor_dirty());
}

TEST_F(SettingsAnswers, ARefreshAnsweredWithAnOlderRecordEndsItsLine) {
  TestDesktop win(data_dir_, project_, core_);
  open(win, "terminal");
  write_ahead(win);
  win.w->click("settings-refresh");
  win.t.run_until_idle();
  ASSERT_TRUE(win.until([&] { return !win.view()->refreshing(); }));
  win.t.run_until_idle();
  EXPECT_EQ(win.text_of("settings-status").find(settings::refreshing_text), std::string::npos)
      << win.text_of("settings-status");
  EXPECT_EQ(win.view()->settings_revision(), far_ahead);
}

TEST_F(SettingsAnswers, ARecheckThatCannotStartOrEndsEmptyLetsTheButtonsWorkAgain) {
  TestDesktop win(data_dir_, project_, core_);
  open(win, "permissions");
  ASSERT_EQ(win.w->get("permissions-recheck").text, "重新检查");

  win.view_entity().update([](settings::SettingsView& v, settings::SettingsView::Cx&) {
    v.use_spawner(std::make_shared<Refuse>());
  });
  win.w->click("permissions-recheck");
  win.t.run_until_idle();
  EXPECT_FALSE(win.view()->permissions_loading());
  EXPECT_EQ(win.w->get("permissions-recheck").text, "重新检查");

  win.view_entity().update([](settings::SettingsView& v, settings::SettingsView::Cx&) {
    v.use_spawner(std::make_shared<DropFirst>(1));
  });
  win.w->click("permissions-recheck");
  ASSERT_TRUE(win.until([&] { return !win.view()->permissions_loading(); }));
  win.t.run_until_idle();
  EXPECT_EQ(win.w->get("permissions-recheck").text, "重新检查");
}

TEST_F(SettingsAnswers, TheFontSizeKeysReachTheOpenView) {
  TestDesktop win(data_dir_, project_, core_);
  open(win, "terminal");
  ASSERT_EQ(win.text_of("font-size"), "13 pt");

  win.w->press("cmd-=");
  win.t.run_until_idle();
  EXPECT_FLOAT_EQ(win.view()->settings().terminal_font_size, 14.0f);
  EXPECT_EQ(win.text_of("font-size"), "14 pt");
  // The service's record of the write reaches the view with its revision.
  ASSERT_TRUE(win.until([&] {
    return win.d().settings_scene().revision() > 0 &&
           win.view()->settings_revision() == win.d().settings_scene().revision();
  }));

  // "+" steps from the size the keys left.
  win.w->click("font-larger");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return s.terminal_font_size == 15.0f; }));
  win.w->press("cmd-0");
  win.t.run_until_idle();
  EXPECT_EQ(win.text_of("font-size"), "13 pt");
  ASSERT_TRUE(win.until([&] {
    auto file = stored();
    const auto* size = stored_key(file, "terminal_font_size");
    return size && *size == json::Value(13.0) &&
           win.view()->settings_revision() == win.d().settings_scene().revision();
  })) << preferences_file();
  EXPECT_FLOAT_EQ(win.view()->settings().terminal_font_size, 13.0f);
}

TEST_F(SettingsAnswers, APairingThatEndsWithoutAnAnswerReadsThePhonesAgain) {
  TestDesktop win(data_dir_, project_, core_);
  open(win, "integrations");
  ASSERT_FALSE(win.view()->phones());
  win.view_entity().update([](settings::SettingsView& v, settings::SettingsView::Cx& cx) {
    v.use_spawner(std::make_shared<DropFirst>(1));
    v.pair_phone(cx);
  });
  ASSERT_TRUE(win.until([&] { return win.view()->phones().has_value(); }));
  EXPECT_FALSE(win.view()->pairing());
}

TEST_F(SettingsAnswers, APushTestThatCannotStartSaysSoAtOnce) {
  TestDesktop win(data_dir_, project_, core_);
  open(win, "phone");
  win.view_entity().update([](settings::SettingsView& v, settings::SettingsView::Cx& cx) {
    v.use_spawner(std::make_shared<Refuse>());
    protocol::RemoteDevice phone;
    phone.device = "no-such-phone";
    phone.name = "测试手机";
    v.test_phone_push(phone, cx);
  });
  win.t.run_until_idle();
  EXPECT_EQ(win.text_of("settings-status"), integrations::phone_failed_text);
}

TEST_F(SettingsAnswers, ThePanelBadgeCardReadsWhatThisMachineOffers) {
  TestDesktop win(data_dir_, project_, core_);
  open(win, "notifications");
  ASSERT_TRUE(win.w->find("badge-card"));
  const auto state = settings::read_badge_permission();
  EXPECT_EQ(win.view()->badge(), state);
  EXPECT_NE(win.w->get("badge-card").text.find(settings::badge_text(state)), std::string::npos)
      << win.w->get("badge-card").text;
  if (state == settings::BadgePermission::Unavailable) {
    EXPECT_NE(win.w->get("badge-permission").label.find("暂不可用"), std::string::npos);
    return;
  }
  // With a session bus: installing the desktop entry and checking again
  // turns the card to "on".
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const fs::path apps =
      fs::path(data_home && *data_home ? data_home
                                       : std::string(std::getenv("HOME")) + "/.local/share") /
      "applications";
  fs::create_directories(apps);
  std::ofstream(apps / settings::badge_desktop_entry) << "[Desktop Entry]\nType=Application\n"
                                                         "Name=TARV-vezu\nExec=tarv\n";
  win.w->click("badge-permission");
  ASSERT_TRUE(win.until([&] { return win.view()->badge() == settings::BadgePermission::Allowed; }));
  win.t.run_until_idle();
  EXPECT_NE(win.w->get("badge-card").text.find("已开启"), std::string::npos);
}

TEST_F(SettingsAnswers, ManagingAProjectsSnippetsBringsTheFormIntoSight) {
  TestDesktop win(data_dir_, project_, core_);
  open(win, "integrations");
  win.view_entity().update([&](settings::SettingsView& v, settings::SettingsView::Cx& cx) {
    v.manage_snippets(project_.string(), cx);
  });
  win.t.run_until_idle();
  ASSERT_EQ(win.view()->section(), 5);
  const auto save = win.w->get("snippet-save");
  const auto body = win.w->get("settings-scroll");
  EXPECT_GT(save.visible.height, 0);
  EXPECT_LE(save.bounds.y + save.bounds.height, body.bounds.y + body.bounds.height + 1);
}

}  // namespace
}  // namespace tarv::app
