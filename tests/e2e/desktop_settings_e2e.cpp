// The settings scene of the desktop window against a real service,
// offscreen: Ctrl+, opens it, every section can be reached from its rail,
// a switch and an option change the stored preferences (read back from the
// service and from its preferences file), and a font size change reaches
// a live terminal view at once, so its cells grow when the panes return.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "integrations/agent_attention.hpp"
#include "keymap/key_map.hpp"
#include "line_program.hpp"
#include "private_environment.hpp"
#include "processes_in.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "settings/font_candidates.hpp"
#include "settings/sections.hpp"
#include "settings/settings_view.hpp"
#include "settings_window.hpp"
#include "shell/background.hpp"
#include "shell/readiness.hpp"
#include "sidebar/session_row.hpp"
#include "snippets/snippet_store.hpp"
#include "tarv/json/json.hpp"
#include "tarv/json/write.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

using namespace e2e_settings;
using e2e::program_output;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(SettingsScene, OpensByKeyReachesEverySectionAndStoresChanges) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  EXPECT_FALSE(win.w->find("settings"));
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.w->find("settings").has_value(); }));
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  EXPECT_TRUE(win.view()->status_line().empty()) << win.view()->status_line();
  // What the window draws, not only what the view holds: the refreshing
  // line is gone from the picture once the reply is applied.
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find("settings-status")) << win.text_of("settings-status");

  // Every section is one click away, its title in the header.
  for (std::uint8_t i = 0; i < settings::section_count; ++i) {
    const auto& s = settings::section(i);
    win.w->click("settings-nav-" + std::string(s.key));
    EXPECT_EQ(win.view()->section(), i);
    win.t.run_until_idle();
    EXPECT_TRUE(win.text_of("settings-title").starts_with(std::string(s.title)))
        << s.key << ": " << win.text_of("settings-title");
  }

  // A switch: one key flipped, stored by the service.
  win.w->click("settings-nav-notifications");
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("notification-sound"));
  win.w->click("notification-sound");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return s.notification_sound; }))
      << win.view()->status_line();
  EXPECT_EQ(win.view()->status_line(), "设置已保存。");
  auto file = stored();
  ASSERT_TRUE(stored_key(file, "notification_sound"));
  EXPECT_EQ(*stored_key(file, "notification_sound"), json::Value(true));

  // The phone section's switches; the two that depend on pushes stop
  // reacting while pushes are off.
  win.w->click("settings-nav-phone");
  win.t.run_until_idle();
  // This service has no relay: the section says what is needed and offers
  // no pairing code.
  ASSERT_TRUE(win.until([&] { return win.view()->phones().has_value(); }));
  EXPECT_EQ(win.view()->phones()->relay, "unconfigured");
  EXPECT_NE(win.text_of("phone-connection").find("TARV_RELAY_URL"), std::string::npos)
      << win.text_of("phone-connection");
  EXPECT_NE(win.w->get("phone-pair").label.find("暂不可用"), std::string::npos);
  win.w->click("phone-pair");
  win.t.run_until_idle();
  EXPECT_FALSE(win.view()->pairing().has_value());
  EXPECT_FALSE(win.w->find("phone-qr"));
  win.w->click("remote-push-include-title");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return s.remote_push_include_title; }))
      << win.view()->status_line();
  win.t.run_until_idle();
  win.w->click("remote-push-enabled");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return !s.remote_push_enabled; }));
  win.t.run_until_idle();
  EXPECT_NE(win.w->get("remote-push-include-title").label.find("暂不可用"), std::string::npos);
  file = stored();
  ASSERT_TRUE(stored_key(file, "remote_push_include_title"));
  EXPECT_EQ(*stored_key(file, "remote_push_include_title"), json::Value(true));
  ASSERT_TRUE(stored_key(file, "remote_push_enabled"));
  EXPECT_EQ(*stored_key(file, "remote_push_enabled"), json::Value(false));

  // An option of the advanced block and a line height.
  win.w->click("settings-nav-terminal");
  win.t.run_until_idle();
  win.w->click("terminal-line-height-150");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) {
    return std::abs(s.terminal_line_height - 1.5f) < 0.001f;
  }));
  win.w->resize({1100, 1600});
  win.t.run_until_idle();
  win.w->click("terminal-advanced-toggle");
  win.t.run_until_idle();
  win.w->click("terminal-font-weight-500");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return s.terminal_font_weight == 500; }));
  win.w->click("option-as-alt-left");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return s.option_as_alt == "left"; }));
  file = stored();
  ASSERT_TRUE(stored_key(file, "terminal_font_weight"));
  EXPECT_EQ(*stored_key(file, "terminal_font_weight"), json::Value(500));
  ASSERT_TRUE(stored_key(file, "option_as_alt"));
  EXPECT_EQ(*stored_key(file, "option_as_alt"), json::Value("left"));

  // The service's own answer agrees.
  auto got = program_output({core_, "rpc", "settings.get", "{}", "--data-dir", data_dir_.string()});
  EXPECT_NE(got.find("option_as_alt"), std::string::npos) << got;
  EXPECT_NE(got.find("\"left\""), std::string::npos) << got;

  // The font field saves on Return, trimmed; the field shows the saved name.
  win.w->click("font-input");
  win.w->type("  DejaVu Sans Mono ");
  win.w->press("enter");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) {
    return s.terminal_font_family == std::optional<std::string>("DejaVu Sans Mono");
  })) << win.view()->status_line();
  EXPECT_EQ(win.view()->font_input().read().text(), "DejaVu Sans Mono");

  // While the field has the focus, the installed families it matches are
  // offered under it; a press on one stores it.
  const auto& offered = win.view()->installed_fonts();
  ASSERT_NE(std::find(offered.begin(), offered.end(), "DejaVu Sans Mono"), offered.end());
  auto font = win.view()->font_input();
  font.update([](input::TextInput& t, input::TextInput::Cx& icx) { t.set_text("", icx); });
  win.w->click("font-input");
  win.w->press("enter");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return !s.terminal_font_family; }))
      << win.view()->status_line();
  win.w->click("font-input");
  win.t.run_until_idle();
  const auto row = settings::font_candidate_id("DejaVu Sans Mono");
  ASSERT_TRUE(win.w->find(row));
  EXPECT_FALSE(win.w->get(row).selected);
  EXPECT_NE(win.w->get(row).text.find(settings::font_preview_text), std::string::npos);
  EXPECT_NE(win.w->get(row).text.find("等宽"), std::string::npos) << win.w->get(row).text;
  win.w->type("dejavu s");
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find(row));
  win.w->type("zzz");
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find(row));
  EXPECT_NE(win.w->get("font-candidates").text.find(settings::no_candidates_text),
            std::string::npos);
  // Erased as typed: the list offers the recommended families again.
  for (int i = 0; i < 11; ++i) win.w->press("backspace");
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find(row));
  win.w->click(row);
  ASSERT_TRUE(win.saved([&](const protocol::Settings& s) {
    return s.terminal_font_family == std::optional<std::string>("DejaVu Sans Mono");
  })) << win.view()->status_line();
  EXPECT_EQ(win.view()->font_input().read().text(), "DejaVu Sans Mono");
  file = stored();
  ASSERT_TRUE(stored_key(file, "terminal_font_family"));
  EXPECT_EQ(*stored_key(file, "terminal_font_family"), json::Value("DejaVu Sans Mono"));
}

// A copy of a proportional font under a family name of its own (the name
// table's ASCII and UTF-16 spellings, same length, so no offset moves).
bool install_renamed_font(const fs::path& from, const fs::path& folder) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return false;
  const auto replace_all = [&](const std::string& a, const std::string& b) {
    for (auto at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + b.size()))
      bytes.replace(at, a.size(), b);
  };
  const auto wide = [](std::string_view ascii) {
    std::string out;
    for (const char c : ascii) out += {'\0', c};
    return out;
  };
  replace_all("DejaVu Sans", "Zephyr Sans");
  replace_all(wide("DejaVu Sans"), wide("Zephyr Sans"));
  fs::create_directories(folder);
  std::ofstream(folder / "ZephyrSans.ttf", std::ios::binary) << bytes;
  return true;
}

TEST_F(SettingsScene, AFontInstalledWhileTheWindowRunsIsOfferedOnTheNextVisit) {
  const fs::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(source)) GTEST_SKIP() << source << " is not installed";
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(data_home && *data_home);
  const fs::path fonts = fs::path(data_home) / "fonts";
  fs::create_directories(fonts);
  // The test's font configuration lists a few system folders only: the
  // private one is added for the font lists read from here on (the text
  // system keeps what it read at its start).
  ui::testing::ensure_qt();
  const std::string shared_conf = std::getenv("FONTCONFIG_FILE");
  const fs::path conf = fs::path(data_home) / "fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <include>" << shared_conf
                      << "</include>\n  <dir>" << fonts.string() << "</dir>\n</fontconfig>\n";
  ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  struct Restore {
    std::string conf;
    ~Restore() { ::setenv("FONTCONFIG_FILE", conf.c_str(), 1); }
  } restore{shared_conf};
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-terminal");
  const auto has = [&](std::string_view family) {
    const auto& fonts = win.view()->installed_fonts();
    return std::find(fonts.begin(), fonts.end(), family) != fonts.end();
  };
  // Proportional families are offered too, saying so.
  ASSERT_TRUE(win.until([&] { return has("DejaVu Sans"); }));
  EXPECT_FALSE(has("Zephyr Sans"));
  ASSERT_TRUE(install_renamed_font(source, fonts));

  // Away and back: the list is read again and has the new family.
  win.w->click("settings-nav-notifications");
  win.w->click("settings-nav-terminal");
  ASSERT_TRUE(win.until([&] { return has("Zephyr Sans"); }));
  win.w->click("font-input");
  win.w->type("zephyr");
  win.t.run_until_idle();
  const auto row = settings::font_candidate_id("Zephyr Sans");
  ASSERT_TRUE(win.w->find(row));
  EXPECT_NE(win.w->get(row).text.find("不等宽"), std::string::npos) << win.w->get(row).text;
}

TEST_F(SettingsScene, AFontSizeChangeReachesTheLiveTerminal) {
  const auto launch = open_shell(project_);
  ASSERT_FALSE(launch.empty());
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.w->find(sidebar::row_id(launch)); }))
      << win.d().status();
  win.desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.run_command(commands::SelectSession{launch}, cx);
  });
  ASSERT_TRUE(win.until([&] { return win.live(launch) && win.live(launch)->read().grid()->vt; }));
  ASSERT_TRUE(win.until([&] { return win.d().settings_scene().record() != nullptr; }));
  win.t.run_until_idle();
  const float before_size = win.live(launch)->read().grid()->font_size;
  const float before_cell = win.live(launch)->read().grid()->cell.height;
  EXPECT_FLOAT_EQ(before_size, 13.0f);

  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-terminal");
  win.t.run_until_idle();
  win.w->click("font-larger");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return s.terminal_font_size == 14.0f; }));
  // At once, with the settings scene still in front.
  EXPECT_FLOAT_EQ(win.live(launch)->read().grid()->font_size, 14.0f);

  // Back to the panes: the cells are taller.
  win.desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.run_command(commands::SelectSession{launch}, cx);
  });
  ASSERT_TRUE(win.until([&] { return win.live(launch)->read().grid()->cell.height > before_cell; }))
      << before_cell;
}

// Starts the thread but drops the first job unrun, as a call whose answer
// was lost: its caller sees the channel close without a value.
struct DropFirstJob : runtime::ThreadSpawner {
  void spawn(std::move_only_function<void()> body) override {
    if (!dropped) {
      dropped = true;
      return;
    }
    runtime::ThreadSpawner::spawn(std::move(body));
  }
  bool dropped = false;
};

TEST_F(SettingsScene, AnActionWhoseAnswerIsLostIsLookedUpByItsReceipt) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-launchers");
  ASSERT_TRUE(win.until([&] { return !win.view()->launchers().empty(); }));
  win.t.run_until_idle();
  const auto launcher = win.view()->launchers().front();
  const auto toggle = "visible-" + launcher.id;
  ASSERT_TRUE(win.w->find(toggle));

  // The answer never comes: nothing is known of the outcome, and the
  // status line offers the receipt instead of sending the change again.
  win.view_entity().update([](settings::SettingsView& v, settings::SettingsView::Cx&) {
    v.use_spawner(std::make_shared<DropFirstJob>());
  });
  win.w->click(toggle);
  ASSERT_TRUE(win.until([&] { return !win.view()->busy(); }));
  EXPECT_TRUE(win.view()->outcome_unknown());
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("settings-receipt"));
  EXPECT_EQ(win.text_of("settings-receipt"), "核对上次操作");
  const std::string lost(win.view()->status_line());

  // The service has no receipt of a request that never reached it: it
  // says so, and the outcome stays unknown.
  win.w->click("settings-receipt");
  ASSERT_TRUE(win.until([&] { return !win.view()->busy(); }));
  EXPECT_NE(win.view()->status_line(), lost);
  EXPECT_TRUE(win.view()->outcome_unknown());

  // Sent again by the user, it lands; the receipt is no longer offered.
  win.t.run_until_idle();
  win.w->click(toggle);
  ASSERT_TRUE(win.until([&] { return !win.view()->busy() && !win.view()->outcome_unknown(); }))
      << win.view()->status_line();
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find("settings-receipt"));
}

TEST_F(SettingsScene, TheShortcutEditorRecordsRefusesAConflictAndTheNewKeyWorks) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-shortcuts");
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find("keys-reset-all"));

  win.w->click("keys-settings");
  EXPECT_EQ(win.view()->recording(), std::optional<std::string>("settings"));
  // The row draws its recording state.
  win.t.run_until_idle();
  EXPECT_NE(win.text_of("keys-settings").find("按下新的快捷键…"), std::string::npos)
      << win.text_of("keys-settings");
  // A key another shortcut holds: refused under the line, still recording.
  win.w->press("cmd-k");
  win.t.run_until_idle();
  ASSERT_TRUE(win.view()->recording_message()) << "no refusal";
  EXPECT_NE(win.view()->recording_message()->find("快速打开"), std::string::npos)
      << *win.view()->recording_message();
  EXPECT_TRUE(win.w->find("keys-message"));
  EXPECT_EQ(win.view()->recording(), std::optional<std::string>("settings"));
  // A free key is taken, saved and bound.
  win.w->press("cmd-j");
  win.t.run_until_idle();
  EXPECT_FALSE(win.view()->recording());
  EXPECT_EQ(win.view()->status_line(), "“设置”改为 " + keymap::label("cmd-j"));
  std::ifstream keys(data_dir_ / "desktop-keys.json");
  const std::string file((std::istreambuf_iterator<char>(keys)), {});
  // Saved as a Linux keyboard names it: Ctrl+Shift+J.
  EXPECT_NE(file.find("\"ctrl-shift-j\""), std::string::npos) << file;
  EXPECT_TRUE(win.w->find("keys-reset-settings"));
  EXPECT_TRUE(win.w->find("keys-reset-all"));

  // Out of the scene, the new key opens it again and the old one does not.
  win.desktop.update(
      [](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(commands::RefreshSessions{}, cx); });
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find("settings"));
  win.w->press("cmd-,");
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find("settings"));
  win.w->press("cmd-j");
  win.t.run_until_idle();
  EXPECT_TRUE(win.w->find("settings"));
  // The scene reads the settings again when it opens: a reset made while
  // that read is out would be said, then talked over by it.
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));

  // Back to the defaults.
  win.w->click("keys-reset-all");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->status_line(), "所有快捷键已恢复默认");
  EXPECT_FALSE(fs::exists(data_dir_ / "desktop-keys.json"));
}

TEST_F(SettingsScene, SnippetsAreAddedEditedRemovedAndStayWithTheirPinnedFolder) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  snippets::store(win.t.app()).install(data_dir_);
  // The snippets sit below the launchers and their form.
  win.w->resize({1100, 2400});
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-launchers");
  win.t.run_until_idle();
  auto& store = snippets::store(win.t.app());

  // Added to the current folder.
  win.w->click("snippet-title");
  win.w->type("开发服务器");
  win.w->click("snippet-command");
  win.w->type("npm run dev");
  win.w->click("snippet-save");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->status_line(), "已添加命令“开发服务器”");
  auto listed = store.for_project(project_.string());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].body, "npm run dev");
  const auto id = listed[0].id;
  ASSERT_TRUE(win.w->find("snippet-edit-" + id));

  // Edited in place; its kind cannot change while edited.
  win.w->click("snippet-edit-" + id);
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->snippet_form().editing, std::optional<std::string>(id));
  EXPECT_NE(win.w->get("snippet-kind-文字").label.find("暂不可用"), std::string::npos);
  win.w->click("snippet-command");
  win.w->press("end");
  win.w->type(" -- --port 3000");
  win.w->click("snippet-save");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->status_line(), "已保存命令“开发服务器”");
  listed = store.for_project(project_.string());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].body, "npm run dev -- --port 3000");

  // Pinned to another folder, a window activation keeps the pin: a text
  // added afterwards belongs to that folder.
  const auto other = (root_ / "other").string();
  win.view_entity().update([&](settings::SettingsView& v, settings::SettingsView::Cx& cx) {
    v.manage_snippets(other, cx);
  });
  win.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) { d.on_window_activated(cx); });
  win.t.run_until_idle();
  win.w->click("snippet-kind-文字");
  win.t.run_until_idle();
  win.w->click("snippet-title");
  win.w->type("说明");
  win.w->click("snippet-text");
  win.w->type("hello");
  win.w->click("snippet-save");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->status_line(), "已添加文字“说明”");
  EXPECT_EQ(store.for_project(other).size(), 1u);
  EXPECT_EQ(store.for_project(project_.string()).size(), 1u);

  // Removed without asking.
  win.view_entity().update([&](settings::SettingsView& v, settings::SettingsView::Cx& cx) {
    v.set_cwd(project_.string() + "/");
    v.set_cwd(project_.string());
    cx.notify();
  });
  win.t.run_until_idle();
  win.w->click("snippet-remove-" + id);
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->status_line(), "已删除“开发服务器”");
  EXPECT_TRUE(store.for_project(project_.string()).empty());
  std::ifstream file(data_dir_ / "desktop-snippets.json");
  const std::string saved((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(saved.find("hello"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("npm run dev"), std::string::npos) << saved;
}

// The agent cards: a stand-in "pi" program on the search path makes its
// card an installed one; a re-check shows the service's diagnosis, the
// status switch asks first and changes the consent only when confirmed, and
// a missing agent's install command lands in a new shell, typed, not run.
// The service writes an installed agent's hooks at its start; the agent's
// card names the file it changed and the copy it kept of the user's own.
TEST_F(SettingsScene, AnAgentsCardNamesTheFileChangedAndItsBackup) {
  const auto bin = root_ / "bin";
  fs::create_directories(bin);
  {
    std::ofstream claude(bin / "claude");
    claude << "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '2.1.0 (claude)'; fi\nexit 0\n";
  }
  fs::permissions(bin / "claude", fs::perms::owner_all);
  struct PathBack {
    std::string old = std::getenv("PATH");
    ~PathBack() { ::setenv("PATH", old.c_str(), 1); }
  } path_back;
  const std::string path = bin.string() + ":" + path_back.old;
  ::setenv("PATH", path.c_str(), 1);
  const fs::path home(std::getenv("HOME"));
  {
    std::ofstream profile(home / ".profile");
    profile << "PATH='" << path << "'\nexport PATH\n";
  }
  fs::create_directories(home / ".claude");
  std::ofstream(home / ".claude" / "settings.json") << "{\"theme\": \"dark\"}\n";

  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->resize({1100, 2400});
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] {
    win.t.run_until_idle();
    if (!win.w->find("integration-files-claude-code")) {
      // The record is read again when the section refreshes.
      if (win.view() && !win.view()->refreshing() && !win.view()->busy())
        win.w->click("settings-refresh");
      return false;
    }
    return true;
  })) << (win.view() ? win.view()->status_line() : "");
  const auto shown = win.text_of("integration-files-claude-code");
  EXPECT_NE(shown.find("已写入：~/.claude/settings.json"), std::string::npos) << shown;
  EXPECT_NE(shown.find("~/.claude/settings.json.tarv-vezu.bak"), std::string::npos) << shown;
}

TEST_F(SettingsScene, AgentCardsDiagnoseAskForConsentAndTypeTheInstallCommand) {
  const auto bin = root_ / "bin";
  fs::create_directories(bin);
  {
    std::ofstream pi(bin / "pi");
    pi << "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'pi 0.9.1'; fi\nexit 0\n";
  }
  fs::permissions(bin / "pi", fs::perms::owner_all);
  // The search path is the process's own: the tests after this one get the
  // old one back.
  struct PathBack {
    std::string old = std::getenv("PATH");
    ~PathBack() { ::setenv("PATH", old.c_str(), 1); }
  } path_back;
  const std::string path = bin.string() + ":" + path_back.old;
  ::setenv("PATH", path.c_str(), 1);
  {
    // The service reads the search path from a login shell.
    std::ofstream profile(fs::path(std::getenv("HOME")) / ".profile");
    profile << "PATH='" << path << "'\nexport PATH\n";
  }
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->resize({1100, 2400});
  win.w->press("cmd-,");
  auto pi = [&]() -> const api::Integration* {
    for (const auto& i : win.view()->integrations())
      if (i.provider_id == "pi") return &i;
    return nullptr;
  };
  auto settled = [&] {
    const auto* r = readiness::get(win.t.app());
    return win.view() && !win.view()->refreshing() && !win.view()->busy() && r && r->loaded &&
           !r->running;
  };
  ASSERT_TRUE(win.until([&] { return settled() && pi() && pi()->cli_installed; }))
      << (win.view() ? win.view()->status_line() : "");
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("integration-pi"));
  ASSERT_TRUE(win.w->find("status-pi"));

  // Re-check: the diagnosis becomes the raw text the section offers.
  if (!win.w->find("recheck-pi")) {
    win.w->click("integration-details-pi");
    win.t.run_until_idle();
  }
  win.w->click(win.w->find("recheck-pi") ? "recheck-pi" : "details-recheck-pi");
  ASSERT_TRUE(win.until([&] { return settled() && !win.view()->detail_text().empty(); }));
  EXPECT_NE(win.view()->detail_text().find("\"provider_id\": \"pi\""), std::string::npos)
      << win.view()->detail_text();
  win.t.run_until_idle();
  win.w->click("settings-details");
  win.t.run_until_idle();
  EXPECT_TRUE(win.w->find("settings-details-text"));

  // The switch asks; cancelling sends nothing.
  const bool before = pi()->enabled;
  auto& dialogs = *win.t->scripted_dialogs();
  const auto asked = dialogs.prompts().size();
  win.w->click("status-pi");
  ASSERT_TRUE(win.until([&] { return dialogs.prompts().size() > asked; }));
  EXPECT_EQ(dialogs.prompts().back().message, before ? "关闭任务状态？" : "开启任务状态？");
  EXPECT_EQ(win.view()->status_line(), "等待你的确认…");
  dialogs.answer_open(0);
  ASSERT_TRUE(win.until([&] { return !win.view()->busy(); }));
  EXPECT_EQ(win.view()->status_line(), "已取消，没有发送更改。");
  EXPECT_EQ(pi()->enabled, before);
  // Confirmed, the service stores the consent and the reload shows it.
  win.t.run_until_idle();
  win.w->click("status-pi");
  ASSERT_TRUE(win.until([&] { return dialogs.prompts().size() > asked + 1; }));
  dialogs.answer_open(1);
  ASSERT_TRUE(win.until([&] { return settled() && pi()->enabled != before; }))
      << win.view()->status_line();
  EXPECT_EQ(win.view()->status_line(),
            before ? "已关闭任务状态，后续不再提醒；正在运行的会话不受影响。"
                   : "已开启任务状态，新建会话起生效。");
  EXPECT_FALSE(win.view()->outcome_unknown());
  // The agents row of the section list counts the agents allowed to
  // report but not yet ready, and nothing when there are none.
  win.t.run_until_idle();
  const auto pending = integrations::pending_count(win.view()->integrations());
  const auto row = win.w->get("settings-nav-integrations").text;
  if (pending > 0)
    EXPECT_NE(row.find(std::to_string(pending) + " 待完成"), std::string::npos) << row;
  else
    EXPECT_EQ(row.find("待完成"), std::string::npos) << row;
  EXPECT_EQ(pi()->enabled && pi()->cli_installed && !pi()->ready && !pi()->verified, pending > 0);

  // A CLI path: the editor opens on the card, saves the trimmed text as a
  // receipt-backed change, and the card then offers automatic lookup back.
  if (!win.w->find("cli-path-edit-pi")) {
    win.w->click("integration-details-pi");
    win.t.run_until_idle();
  }
  win.w->click("cli-path-edit-pi");
  win.t.run_until_idle();
  ASSERT_EQ(win.view()->cli_path_agent(), std::optional<std::string>("pi"));
  ASSERT_TRUE(win.w->find("cli-path-save-pi"));
  win.view()->cli_path_input().update([&](input::TextInput& t, input::TextInput::Cx& icx) {
    t.set_text("  " + (bin / "pi").string() + " ", icx);
  });
  win.w->click("cli-path-save-pi");
  ASSERT_TRUE(win.until([&] { return settled() && !win.view()->cli_path_agent(); }))
      << win.view()->status_line();
  EXPECT_EQ(win.view()->status_line(), "CLI 路径已保存，新建会话起使用它；正在重新检查。");
  // An all-blank path is automatic lookup again.
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("cli-path-edit-pi"));
  win.w->click("cli-path-edit-pi");
  win.t.run_until_idle();
  win.view()->cli_path_input().update(
      [&](input::TextInput& t, input::TextInput::Cx& icx) { t.set_text("   ", icx); });
  win.w->click("cli-path-save-pi");
  ASSERT_TRUE(win.until([&] { return settled() && !win.view()->cli_path_agent(); }))
      << win.view()->status_line();
  EXPECT_EQ(win.view()->status_line(), "已改回自动查找；正在重新检查。");

  // A missing agent's install command goes to a new shell, typed only.
  const api::Integration* missing = nullptr;
  for (const auto& i : win.view()->integrations())
    if (!i.cli_installed && win.w->find("cli-install-" + i.provider_id)) missing = &i;
  ASSERT_NE(missing, nullptr);
  const auto* r = readiness::get(win.t.app());
  std::string command;
  for (const auto& c : r->checks)
    if (c.provider_id == missing->provider_id) command = c.install_command;
  ASSERT_FALSE(command.empty());
  e2e::RealPace pace(win.t);
  win.w->click("cli-install-" + missing->provider_id);
  std::string launch;
  // The view types the command once the shell's output settles; its
  // checks run on the window's timers, moved on here as time goes. The
  // wait outlasts the view's own 20 s give-up, so that what the view
  // decided is what the test sees.
  auto screen = [&] {
    auto view = launch.empty() ? std::nullopt : win.live(launch);
    return view && view->read().grid()->vt ? view->read().grid()->vt->screen_text() : std::string();
  };
  ASSERT_TRUE(win.until(
      [&] {
        pace.keep();
        const auto* s = win.d().selected_session();
        if (!s || s->title != "安装 " + missing->display_name()) return false;
        launch = s->launch_id;
        return screen().find(command) != std::string::npos;
      },
      std::chrono::seconds(40)))
      << win.d().status() << "\nrun: " << launch << "\n"
      << screen();
  EXPECT_FALSE(win.d().settings_scene().shown());
  // The command sits on the prompt's line, the last one: nothing ran it.
  auto text = win.live(launch)->read().grid()->vt->screen_text();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const auto last = text.substr(text.rfind('\n') + 1);
  EXPECT_EQ(last, "$ " + command) << text;
}

// Pairing a phone against the local test relay: the offer's QR code, read
// back from a screenshot, is the link the service issued; the fake phone
// that scans it asks in, the window's question lets it in and the section
// lists it; revoking (after its own question) removes it; the code is
// redrawn as expired when its time comes. The link is never shown as text.
TEST_F(SettingsScene, APhonePairsFromTheScreenshotsQrCodeAndIsRevoked) {
  constexpr const char* zbarimg = "/usr/bin/zbarimg";
  if (!fs::exists(zbarimg)) GTEST_SKIP() << "zbar-tools is not installed";
  e2e::LineProgram phone(
      {"/usr/bin/python3", std::string(TARV_E2E_GOLDEN_DIR) + "/../phone_stand_in.py"});
  ASSERT_TRUE(phone.running());
  std::string relay;
  for (auto deadline = std::chrono::steady_clock::now() + wait_long;
       relay.empty() && std::chrono::steady_clock::now() < deadline;) {
    if (auto l = phone.line())
      relay = *l;
    else
      std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(relay.rfind("ws://127.0.0.1:", 0), 0u) << relay;
  struct RelayBack {
    ~RelayBack() { ::unsetenv("TARV_RELAY_URL"); }
  } relay_back;
  ::setenv("TARV_RELAY_URL", relay.c_str(), 1);

  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->resize({1100, 1400});
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-phone");
  ASSERT_TRUE(win.until([&] { return win.view()->phones().has_value(); }));
  EXPECT_TRUE(win.view()->phones()->devices.empty());
  EXPECT_FALSE(win.w->find("phone-qr"));

  win.w->click("phone-pair");
  ASSERT_TRUE(win.until([&] { return win.view()->pairing().has_value(); }))
      << win.view()->status_line();
  const auto uri = win.view()->pairing()->offer.uri;
  ASSERT_EQ(uri.rfind("tarv://pair#", 0), 0u);
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("phone-qr"));
  // The link is a one-time credential: not in any text the window shows.
  auto shows_link = [&] {
    return win.view()->status_line().find(uri) != std::string_view::npos ||
           win.view()->detail_text().find(uri) != std::string::npos;
  };
  EXPECT_FALSE(shows_link());

  // What a phone's camera reads off the screen is the service's offer.
  const auto shot = root_ / "pairing.png";
  ASSERT_TRUE(win.w->screenshot(shot.string()));
  auto decoded =
      program_output({zbarimg, "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", shot.string()});
  while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
  ASSERT_EQ(decoded, uri);

  // Copied only on a click, exactly.
  win.w->click("phone-copy-link");
  EXPECT_EQ(win.t.app().read_from_clipboard(), std::optional<std::string>(uri));
  EXPECT_EQ(win.view()->status_line(),
            "已复制配对链接：在手机上打开它，和扫码一样；它也只能用一次。");
  EXPECT_FALSE(shows_link());

  // The code as an image: 8 px a module with its margin, and a phone's
  // camera reads the offer off it.
  win.w->click("phone-copy-qr");
  const auto image = win.t.app().read_clipboard_image();
  ASSERT_TRUE(image);
  ASSERT_TRUE(win.view()->pairing());
  EXPECT_EQ(image->width, 8 * win.view()->pairing()->code.size + 64);
  EXPECT_EQ(win.view()->pairing()->png.substr(1, 3), "PNG");
  const auto copied = root_ / "pairing-copied.png";
  std::ofstream(copied, std::ios::binary) << win.view()->pairing()->png;
  auto read_back = program_output(
      {zbarimg, "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", copied.string()});
  while (!read_back.empty() && (read_back.back() == '\n' || read_back.back() == '\r'))
    read_back.pop_back();
  EXPECT_EQ(read_back, uri);
  EXPECT_FALSE(shows_link());

  // The phone scans the code it read; the window asks and lets it in.
  auto& dialogs = *win.t->scripted_dialogs();
  const auto asked = dialogs.prompts().size();
  phone.send("pair " + decoded);
  std::string waiting;
  ASSERT_TRUE(win.until([&] {
    if (auto l = phone.line()) waiting = *l;
    return !waiting.empty();
  }));
  ASSERT_EQ(waiting.rfind("waiting ", 0), 0u) << waiting;
  const auto device = waiting.substr(8);
  ASSERT_TRUE(win.until([&] { return dialogs.prompts().size() > asked; }));
  dialogs.answer_open(1);
  std::string welcome;
  ASSERT_TRUE(win.until([&] {
    if (auto l = phone.line()) welcome = *l;
    return !welcome.empty();
  }));
  EXPECT_EQ(welcome, "welcome");
  auto listed = [&] {
    const auto& phones = win.view()->phones();
    if (!phones) return false;
    for (const auto& d : phones->devices)
      if (d.device == device) return true;
    return false;
  };
  ASSERT_TRUE(win.until(listed)) << win.view()->status_line();
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("phone-revoke-" + device));

  // Revoking asks; "取消" keeps the phone, "撤销" removes it.
  const auto before_revoke = dialogs.prompts().size();
  win.w->click("phone-revoke-" + device);
  ASSERT_TRUE(win.until([&] { return dialogs.prompts().size() > before_revoke; }));
  EXPECT_EQ(dialogs.prompts().back().message, "撤销“测试手机”？");
  dialogs.answer_open(0);
  win.t.run_until_idle();
  EXPECT_TRUE(listed());
  win.w->click("phone-revoke-" + device);
  ASSERT_TRUE(win.until([&] { return dialogs.prompts().size() > before_revoke + 1; }));
  dialogs.answer_open(1);
  ASSERT_TRUE(win.until([&] { return win.view()->phones() && !listed(); }))
      << win.view()->status_line();
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find("phone-revoke-" + device));

  // No log or file of the window or the service holds the link.
  for (const auto& entry :
       fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied)) {
    if (!entry.is_regular_file() || entry.path() == shot) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find(uri.substr(12)), std::string::npos) << entry.path();
  }

  // At its expiry time the code is redrawn as expired, and the link can no
  // longer be copied.
  const auto left = win.view()->pairing()->offer.expires_ms - integrations::wall_clock_ms();
  ASSERT_GT(left, 0);
  EXPECT_TRUE(win.w->find("phone-qr"));
  // The window's clock stood still while the test ran; a minute more
  // covers the time since the offer came.
  win.t->advance(ui::Millis(left + 60000));
  ASSERT_TRUE(win.until([&] { return win.view()->pairing()->expired; }));
  win.t.run_until_idle();
  EXPECT_FALSE(win.w->find("phone-qr"));
  EXPECT_FALSE(win.w->find("phone-copy-link"));
  EXPECT_TRUE(win.w->find("phone-offer"));
  phone.send("quit");
}

// The launchers section adds, edits, hides and removes a custom launcher
// (an absolute program and a JSON argument list; a relative one is refused
// before anything is sent); the editor section saves a recipe and goes back
// to the system default; both land in the service's preferences and
// launcher list. The permissions section reports the service and the
// project folder as the service sees them.
TEST_F(SettingsScene, LaunchersEditorAndPermissionsChangeWhatTheServiceStores) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->resize({1100, 2600});
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-launchers");
  win.t.run_until_idle();
  auto mine = [&]() -> const api::Launcher* {
    for (const auto& l : win.view()->launchers())
      if (!l.built_in && l.command == "/bin/echo") return &l;
    return nullptr;
  };
  auto idle = [&] { return !win.view()->busy() && !win.view()->refreshing(); };
  auto set = [&](const ui::Entity<input::TextInput>& input, const std::string& text) {
    auto e = input;
    e.update([&](input::TextInput& t, input::TextInput::Cx& icx) { t.set_text(text, icx); });
  };

  // A command that is not an absolute path never leaves the window.
  win.w->click("launcher-title");
  win.w->type("我的工具");
  win.w->click("launcher-executable");
  win.w->type("echo");
  win.w->click("add-launcher");
  win.t.run_until_idle();
  EXPECT_FALSE(win.view()->busy());
  EXPECT_FALSE(mine());
  EXPECT_FALSE(win.view()->status_line().empty());

  set(win.view()->launcher_form().executable, "/bin/echo");
  set(win.view()->launcher_form().args, "[\"--flag\",\"含空格的 参数\"]");
  win.w->click("add-launcher");
  ASSERT_TRUE(win.until([&] { return idle() && mine(); })) << win.view()->status_line();
  EXPECT_EQ(win.view()->status_line(),
            "启动项已保存；从侧栏打开会话。自定义命令只提供终端能力，不冒充官方状态接入。");
  const auto id = mine()->id;
  EXPECT_EQ(id.rfind("user-", 0), 0u) << id;
  EXPECT_EQ(mine()->args, (std::vector<std::string>{"--flag", "含空格的 参数"}));
  EXPECT_EQ(win.view()->launcher_form().args.read().text(), "[]");
  auto listed =
      program_output({core_, "rpc", "launcher.list", "{}", "--data-dir", data_dir_.string()});
  EXPECT_NE(listed.find(id), std::string::npos) << listed;

  // Edited in place: the form holds its texts, the save keeps the id.
  win.t.run_until_idle();
  win.w->click("edit-launcher-" + id);
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->launcher_form().editing, std::optional<std::string>(id));
  EXPECT_EQ(win.view()->launcher_form().args.read().text(), "[\"--flag\",\"含空格的 参数\"]");
  set(win.view()->launcher_form().title, "我的工具二");
  win.w->click("add-launcher");
  ASSERT_TRUE(win.until([&] { return idle() && mine() && mine()->title == "我的工具二"; }))
      << win.view()->status_line();
  EXPECT_EQ(mine()->id, id);
  EXPECT_FALSE(win.view()->launcher_form().editing);

  // Hidden, then removed after its question.
  win.t.run_until_idle();
  ASSERT_TRUE(mine()->visible);
  win.w->click("visible-" + id);
  ASSERT_TRUE(win.until([&] { return idle() && mine() && !mine()->visible; }))
      << win.view()->status_line();
  win.t.run_until_idle();
  auto& dialogs = *win.t->scripted_dialogs();
  const auto asked = dialogs.prompts().size();
  win.w->click("remove-launcher-" + id);
  ASSERT_TRUE(win.until([&] { return dialogs.prompts().size() > asked; }));
  EXPECT_EQ(dialogs.prompts().back().message, "移除此自定义启动项？");
  dialogs.answer_open(1);
  ASSERT_TRUE(win.until([&] { return idle() && !mine(); })) << win.view()->status_line();
  EXPECT_EQ(win.view()->status_line(), "启动项记录已移除，本机程序和配置未删除。");

  // The editor: refused when relative, stored when absolute, then reset.
  win.w->click("settings-nav-editor");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->editor_fields().args.read().text(), "[]");
  EXPECT_NE(win.w->get("save-editor").label.find("暂不可用"), std::string::npos);
  win.w->click("editor-executable");
  win.w->type("code");
  EXPECT_TRUE(win.view()->editor_dirty());
  win.t.run_until_idle();
  win.w->click("save-editor");
  win.t.run_until_idle();
  EXPECT_EQ(win.view()->status_line(), "编辑器需要可执行文件的绝对路径。");
  set(win.view()->editor_fields().executable, "/usr/bin/true");
  set(win.view()->editor_fields().args, "[\"--wait\",\"{path}\"]");
  win.w->click("save-editor");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) {
    return s.external_editor &&
           s.external_editor->args == std::vector<std::string>{"--wait", "{path}"};
  })) << win.view()->status_line();
  EXPECT_FALSE(win.view()->editor_dirty());
  auto file = stored();
  ASSERT_TRUE(stored_key(file, "external_editor"));
  EXPECT_EQ(json::write(*stored_key(file, "external_editor")),
            "{\"executable\":\"/usr/bin/true\",\"args\":[\"--wait\",\"{path}\"]}");
  win.t.run_until_idle();
  win.w->click("reset-editor");
  ASSERT_TRUE(win.saved([](const protocol::Settings& s) { return !s.external_editor; }));
  EXPECT_EQ(win.view()->editor_fields().executable.read().text(), "");
  EXPECT_EQ(win.view()->editor_fields().args.read().text(), "[]");
  file = stored();
  EXPECT_TRUE(!stored_key(file, "external_editor") ||
              stored_key(file, "external_editor")->is_null());

  // Permissions: the service's own status and the folder it can read.
  win.w->click("settings-nav-permissions");
  ASSERT_TRUE(win.until([&] { return !win.view()->permissions_loading(); }));
  ASSERT_TRUE(win.view()->core_status());
  win.t.run_until_idle();
  EXPECT_EQ(win.w->get("permissions-service-badge").text, "正常运行");
  EXPECT_EQ(win.w->get("permissions-cwd-badge").text, "可正常访问");
  EXPECT_TRUE(win.view()->linux_services());
  EXPECT_FALSE(win.w->find("permissions-cwd-recheck"));
  win.w->click("permissions-recheck");
  ASSERT_TRUE(win.until([&] { return !win.view()->permissions_loading(); }));
  EXPECT_TRUE(win.view()->core_status());
  // The restart button is the window's own restart: it asks first.
  const auto before_restart = dialogs.prompts().size();
  win.w->click("permissions-restart-core");
  ASSERT_TRUE(win.until([&] { return dialogs.prompts().size() > before_restart; }));
  dialogs.answer_open(0);
  win.t.run_until_idle();
  // Still in the scene, which shows how it went.
  EXPECT_TRUE(win.d().settings_scene().shown());
  win.w->click("permissions-jump-notifications");
  EXPECT_EQ(win.view()->section(), 2);
}

// "ShowIntegrations" asking for the agents that are not installed opens the
// AI section scrolled to them once a finished agent check has been read.
// A launcher saved in the settings is offered at once when a session is
// started: the window reads its catalogue again after the view's record,
// so it knows the program was found without a new connection.
TEST_F(SettingsScene, ALauncherSavedInTheSettingsIsOfferedWithoutReconnecting) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->resize({1100, 2600});
  win.w->press("cmd-,");
  ASSERT_TRUE(win.until([&] { return win.view() && !win.view()->refreshing(); }));
  win.w->click("settings-nav-launchers");
  win.t.run_until_idle();
  auto set = [&](const ui::Entity<input::TextInput>& input, const std::string& text) {
    auto e = input;
    e.update([&](input::TextInput& t, input::TextInput::Cx& icx) { t.set_text(text, icx); });
  };
  set(win.view()->launcher_form().title, "我的工具");
  set(win.view()->launcher_form().executable, "/bin/echo");
  win.w->click("add-launcher");
  const auto offered = [&]() -> const api::Launcher* {
    for (const auto& l : win.d().data().launchers)
      if (l.command == "/bin/echo" && l.installed) return &l;
    return nullptr;
  };
  ASSERT_TRUE(win.until([&] { return offered() != nullptr; })) << win.view()->status_line();
  EXPECT_EQ(offered()->title, "我的工具");
}

TEST_F(SettingsScene, ShowingTheMissingAgentsScrollsToThem) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->resize({1100, 500});
  win.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
    d.run_command(commands::ShowIntegrations{true}, cx);
  });
  ASSERT_TRUE(win.until([&] {
    const auto* r = readiness::get(win.t.app());
    return win.view() && r && r->loaded && !r->running && !win.view()->refreshing() &&
           !win.view()->focusing_uninstalled();
  }));
  EXPECT_EQ(win.view()->section(), 0);
  win.t.run_until_idle();
  const auto& all = win.view()->integrations();
  ASSERT_FALSE(all.empty());
  // The last card, an agent this machine lacks, is on screen.
  const auto last = win.w->find("integration-" + all.back().provider_id);
  ASSERT_TRUE(last);
  EXPECT_FALSE(all.back().cli_installed);
  EXPECT_TRUE(last->visible_now);
  const auto title = win.w->find("settings-title");
  EXPECT_TRUE(!title || !title->visible_now);
}

TEST_F(SettingsScene, EverySectionLooksAsRecordedInLightAndDark) {
  TestDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.w->press("cmd-,");
  // The agent cards show the window's agent check once it has answered.
  ASSERT_TRUE(win.until([&] {
    const auto* r = readiness::get(win.t.app());
    return win.view() && !win.view()->refreshing() && r && r->loaded && !r->running;
  }));
  // Whatever the test app starts with, the window sees a change to dark.
  win.t.app().set_appearance(ui::Appearance::Light);
  win.t.app().set_appearance(ui::Appearance::Dark);
  for (const auto appearance : {ui::Appearance::Dark, ui::Appearance::Light}) {
    win.t.app().set_appearance(appearance);
    const std::string look = appearance == ui::Appearance::Light ? "light" : "dark";
    const std::uint8_t scheme = appearance == ui::Appearance::Light ? 0 : 1;
    ASSERT_TRUE(win.until([&] {
      const auto* shown = win.t.app().try_global<theme::Display>();
      return shown && shown->scheme == scheme;
    }));
    for (std::uint8_t i = 0; i < settings::section_count; ++i) {
      const auto key = std::string(settings::section(i).key);
      win.w->click("settings-nav-" + key);
      // The phone list and the permission checks come after the click.
      ASSERT_TRUE(win.until([&] {
        return !win.view()->refreshing() && !win.view()->permissions_loading() &&
               (i != 1 || win.view()->phones());
      }));
      win.t->advance(ui::Millis(0));
      auto golden = ui::testing::compare_golden(
          win.w->window(),
          std::string(TARV_E2E_GOLDEN_DIR) + "/settings_" + key + "_" + look + ".png", 24, 0.01);
      EXPECT_TRUE(golden.ok) << key << " " << look << ": " << golden.message;
    }
  }
  // The font field with the focus: the candidate list under it.
  win.w->click("settings-nav-terminal");
  win.w->click("font-input");
  win.t.run_until_idle();
  ASSERT_TRUE(win.w->find("font-candidates"));
  win.looks("settings_terminal_candidates");
  // The notifications section down to its panel badge card.
  win.w->resize({1100, 860});
  win.w->click("settings-nav-notifications");
  win.t.run_until_idle();
  ASSERT_TRUE(win.shown("badge-card"));
  win.looks("settings_notifications_badge");
}

}  // namespace
}  // namespace tarv::app
