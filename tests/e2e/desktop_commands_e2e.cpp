// Commands of the desktop window against a real service on a real project
// folder, offscreen: the key of every command of the key map runs it (or
// says in words why not), the palette's file keys find files by name and lines
// by text through the service, a found file opens in the files panel at
// its line, the agents list names the launchers that cannot start and
// leads to the settings that put them right, and a narrow window shows
// its sidebar as an overlay that the scrim, Escape and a selection close.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "files/right_panel_view.hpp"
#include "keymap/key_map.hpp"
#include "keymap/shortcuts.hpp"
#include "shell/view_state.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class Commands : public e2e::DesktopTest {
 protected:
  Commands() : DesktopTest("desktop-commands") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    write_file(project_ / "src" / "main.cpp", "// 入口\nint main() { return 0; }\n");
    write_file(project_ / "src" / "util" / "helper.hpp", "#pragma once\n");
    write_file(project_ / "notes.txt", "first line\n");
  }

  void walk_every_key(bool from_terminal);
};

struct Shown : e2e::ShownDesktop {
  using ShownDesktop::ShownDesktop;

  // The query typed, and the search's pause passed.
  void query(const std::string& text) {
    w->type(text);
    t.advance(ui::Millis(250));
  }
  std::optional<palette::Item> row(const std::string& title) {
    for (auto& r : palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), d()))
      if (r.title == title) return r;
    return std::nullopt;
  }
};

// Every row of the key map, pressed with its default key in a window with
// two shells: its effect shows. The rows the window frame answers (hiding,
// minimising, full screen, quitting) and those that open a system dialog
// are run elsewhere; they are named here so that a new row cannot go
// unchecked. With `from_terminal`, the terminal of the focused pane holds
// the keyboard when each key is pressed: the window's keys reach the
// window from there too, and none of them is taken as the terminal's own.
void Commands::walk_every_key(bool from_terminal) {
  ASSERT_FALSE(open_shell().empty());
  ASSERT_FALSE(open_shell().empty());
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.d().synced() && s.d().data().sessions.size() == 2 && s.d().selected_launch();
  })) << s.d().status();
  const auto& d = s.d();
  const auto first = *d.selected_launch();
  const auto other = d.data().sessions[0].launch_id == first ? d.data().sessions[1].launch_id
                                                             : d.data().sessions[0].launch_id;
  const auto palette_in = [&](palette::PaletteMode mode) {
    return [&, mode] { return d.palette_state().open && d.palette_state().mode == mode; };
  };
  const auto panel_is = [&](std::optional<panes::RightPanel> p) {
    return [&, p] { return d.right_panel().read().current() == p; };
  };
  const auto shown = [&](const char* id) { return [&, id] { return s.w->find(id).has_value(); }; };
  const auto press = [&](const char* key) { return [&, key] { s.w->press(key); }; };
  const auto view_file = [&] {
    std::ifstream in(data_dir_ / "desktop-view.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string view_before;
  std::string selected_before;
  const auto selection_moved = [&] { return d.selected_launch() != selected_before; };
  const auto focused = [&](const std::string& launch) {
    return [&, launch] {
      const auto* l = d.pane_state().boards.board(project_.string());
      return l && l->focus == launch;
    };
  };
  const auto font_is = [&](float size) {
    return [&, size] {
      const auto* r = d.settings_scene().record();
      return r && r->terminal_font_size == size;
    };
  };
  // The terminal of the focused pane (the selected run's without a split)
  // takes the keyboard, as a click on it gives it.
  const auto focus_terminal = [&] {
    const auto* l = d.pane_state().boards.board(project_.string());
    const auto launch = l && !l->focus.empty() ? l->focus : d.selected_launch().value_or("");
    ASSERT_TRUE(s.until([&] { return s.w->find("pane-body-" + launch).has_value(); })) << launch;
    const auto body = s.w->get("pane-body-" + launch).bounds;
    s.w->click(ui::Point{body.x + 60, body.y + 60});
    ASSERT_TRUE(s.until([&] {
      const auto view = d.terminals().view(launch);
      return view && view->read().owns_focus(s.w->window());
    })) << launch;
  };
  struct Case {
    std::string_view id;
    std::function<void()> before;  // sets the scene up
    std::function<bool()> effect;  // none: not pressed here
    std::function<void()> after;   // puts the window back
  };
  const auto none = std::function<void()>{};
  const std::vector<Case> cases = {
      {"settings", none, [&] { return d.settings_scene().shown(); }, press("cmd-,")},
      {"shortcuts", none, shown("keys-new-session"), press("cmd-,")},
      {"hide", none, {}, none},
      {"minimize", none, {}, none},
      {"fullscreen", none, {}, none},
      {"close", none, {}, none},
      {"quit", none, {}, none},
      {"quit-all", none, {}, none},
      {"new-session", none, palette_in(palette::PaletteMode::Agents), press("escape")},
      {"add-workspace", none, {}, none},
      // Opens the system's file picker: the files panel's test picks through it.
      {"add-file", none, {}, none},
      {"find-file", none, palette_in(palette::PaletteMode::FileName), press("escape")},
      {"search-text", none, palette_in(palette::PaletteMode::FileText), press("escape")},
      {"quick-access", none, palette_in(palette::PaletteMode::General), press("escape")},
      {"vezu-session", [&] { selected_before = *d.selected_launch(); }, selection_moved, none},
      {"previous-session", [&] { selected_before = *d.selected_launch(); }, selection_moved, none},
      {"back", [&] { selected_before = *d.selected_launch(); }, selection_moved, none},
      {"forward", [&] { selected_before = *d.selected_launch(); }, selection_moved, none},
      {"session-menu", none, shown("context-menu"), press("escape")},
      {"toggle-sidebar", none, [&] { return !s.w->find("sidebar-list"); }, press("cmd-b")},
      {"toggle-sidebar-layout", [&] { view_before = view_file(); },
       [&] { return view_file() != view_before; }, press("cmd-alt-b")},
      {"toggle-files", none, panel_is(panes::RightPanel::Files), press("cmd-shift-i")},
      {"toggle-changes", none, panel_is(panes::RightPanel::Changes), press("cmd-shift-c")},
      {"toggle-activity", none, [&] { return d.activity().board().open; }, press("cmd-shift-a")},
      {"toggle-wall", none, [&] { return d.pane_state().boards.wall_open; }, press("cmd-shift-g")},
      {"split-right", none,
       [&] { return d.palette_state().open && d.pane_state().pending_split.has_value(); },
       press("escape")},
      {"split-down", none,
       [&] { return d.palette_state().open && d.pane_state().pending_split.has_value(); },
       press("escape")},
      {"zoom-pane",
       [&] {
         s.desktop.update([&](Desktop& dk, ui::Context<Desktop>& cx) {
           dk.run_command(commands::SelectSession{first}, cx);
           dk.run_command(commands::SplitWith{other, false}, cx);
         });
       },
       [&] {
         const auto* l = d.pane_state().boards.board(project_.string());
         return l && l->zoomed;
       },
       press("cmd-shift-enter")},
      {"focus-left", none, focused(first), none},
      {"focus-right", none, focused(other), none},
      // Nothing lies above or below a pane split side by side: it stays.
      {"focus-up", none, focused(other), none},
      {"focus-down", none, focused(other), none},
      {"font-larger", none, font_is(14), none},
      {"font-smaller", none, font_is(13), none},
      {"font-reset",
       [&] {
         s.desktop.update([&](Desktop& dk, ui::Context<Desktop>& cx) {
           settings::SettingsRouting::zoom(Desktop::settings_host(), dk,
                                           preferences::FontZoom::Step, 3, cx);
         });
       },
       font_is(13), none},
  };
  ASSERT_EQ(cases.size(), keymap::shortcuts().size()) << "a key map row has no case";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.id, keymap::shortcuts()[i].id);
    if (!c.effect) continue;
    if (c.before) c.before();
    s.t.run_until_idle();
    if (from_terminal) {
      focus_terminal();
      if (HasFatalFailure()) return;
    }
    s.desktop.update([&](Desktop& dk, ui::Context<Desktop>& cx) {
      dk.set_notice(status::NoticeTone::Success, "");
      cx.notify();
    });
    const auto* row = keymap::find_shortcut(c.id);
    ASSERT_NE(row, nullptr);
    s.w->press(std::string(row->defaults.front()));
    EXPECT_TRUE(s.until(c.effect, 20000ms)) << "status: " << d.status();
    if (c.after) {
      c.after();
      s.t.run_until_idle();
    }
  }
}

TEST_F(Commands, TheKeyOfEveryCommandRunsIt) { walk_every_key(false); }

TEST_F(Commands, TheKeyOfEveryCommandRunsItFromAFocusedTerminal) { walk_every_key(true); }

TEST_F(Commands, FileKeysSearchTheProjectThroughTheService) {
  ASSERT_FALSE(open_shell().empty());
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();

  // By name, skipping letters; the footer names the project searched.
  s.w->press("cmd-p");
  ASSERT_TRUE(s.d().palette_state().open);
  EXPECT_EQ(s.text_of("palette-empty"),
            "输入文件名的一部分，可以跳着输入，例如 kmap 找到 keymap.rs");
  s.query("hlpr");
  ASSERT_TRUE(s.until([&] { return s.row("helper.hpp").has_value(); }))
      << s.text_of("palette-list") << s.text_of("palette-empty");
  auto helper = *s.row("helper.hpp");
  EXPECT_EQ(helper.detail, "src/util");
  EXPECT_EQ(helper.section, "文件");
  EXPECT_FALSE(helper.ranges.empty());
  EXPECT_EQ(s.text_of("palette-footer-line"), "项目：project");
  // Enter opens the file in the files panel.
  s.w->press("enter");
  EXPECT_FALSE(s.d().palette_state().open);

  // By text: one character is not enough; two find the line and its number.
  s.w->press("cmd-shift-f");
  ASSERT_EQ(s.d().palette_state().mode, palette::PaletteMode::FileText);
  s.query("m");
  EXPECT_EQ(s.text_of("palette-empty"),
            "输入至少 2 个字；含大写字母时区分大小写，跳过 .gitignore 里的文件");
  s.query("ain(");
  ASSERT_TRUE(s.until([&] { return s.row("int main() { return 0; }").has_value(); }))
      << s.text_of("palette-empty");
  auto hit = *s.row("int main() { return 0; }");
  EXPECT_EQ(hit.detail, "src/main.cpp:2");
  EXPECT_EQ(hit.command, commands::Command(commands::OpenProjectFile{"src/main.cpp", 2}));

  // Text nowhere in the project: searched, then said so.
  s.w->press("cmd-a");
  s.query("zzqq");
  ASSERT_TRUE(s.until([&] { return s.text_of("palette-empty") == "没有找到这段文字"; }))
      << s.text_of("palette-empty");
  s.w->press("escape");
  EXPECT_FALSE(s.d().palette_state().open);
}

TEST_F(Commands, TheAgentsListLeadsToWhatCannotStart) {
  ASSERT_FALSE(open_shell().empty());
  Shown s(data_dir_, project_, core_);
  // The snapshot brings the launchers' definitions; whether each is
  // installed comes after, with the launcher list. The shell is.
  ASSERT_TRUE(s.until([&] {
    const auto* shell = api::find_launcher(s.d().data().launchers, "terminal");
    return s.d().synced() && shell && shell->installed;
  })) << s.d().status();
  // The private environment has no agent programs: every visible agent is
  // counted as not installed, and listed for a query.
  std::size_t missing = 0;
  for (const auto& l : s.d().data().launchers)
    if (l.visible && l.provider_id && !l.installed) ++missing;
  ASSERT_GT(missing, 0u);
  s.desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.palette(cx).open(palette::PaletteMode::Agents, std::nullopt);
  });
  s.t.run_until_idle();
  auto manage = s.row("安装或管理 Agent…");
  ASSERT_TRUE(manage);
  EXPECT_EQ(manage->detail, "还有 " + std::to_string(missing) + " 个未安装 · 设置 › AI 助手");
  EXPECT_EQ(s.text_of("palette-footer-line"), "项目：project");
  for (const auto& r : palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d()))
    EXPECT_NE(r.section, "未安装");

  s.query("a");
  std::size_t listed = 0;
  for (const auto& r : palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d())) {
    if (r.section != "未安装") continue;
    ++listed;
    EXPECT_TRUE(r.detail.starts_with("未检测到 ")) << r.detail;
    EXPECT_EQ(r.command, commands::Command(commands::ShowIntegrations{true})) << r.title;
  }
  EXPECT_GT(listed, 0u);

  // A launcher another client adds comes with the next snapshot, as a
  // definition only; the window asks whether it can start, then offers it.
  json::Object added;
  added.set("caller_id", json::Value("e2e"));
  added.set("request_id", json::Value("added-tool-1"));
  added.set("id", json::Value("added-tool"));
  added.set("title", json::Value("Added tool"));
  added.set("command", json::Value("/bin/true"));
  ASSERT_TRUE(rpc("launcher.upsert", std::move(added)));
  s.w->press("cmd-a");
  s.query("Added");
  ASSERT_TRUE(s.until([&] {
    auto added = s.row("Added tool");
    return added && added->command == commands::Command(commands::StartSession{"added-tool"});
  })) << s.d().status();

  // The settings row opens the settings on the agents.
  s.w->press("cmd-a");
  s.query("安装或管理");
  auto rows = palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d());
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows.front().title, "安装或管理 Agent…");
  s.w->press("enter");
  ASSERT_TRUE(s.until([&] { return s.d().settings_scene().shown(); }));
  EXPECT_FALSE(s.d().palette_state().open);
}

TEST_F(Commands, ANarrowWindowShowsTheSidebarAsAnOverlay) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  Shown s(data_dir_, project_, core_, {800, 600});
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  // No room for the column: the sidebar is not drawn until it is asked for.
  EXPECT_FALSE(s.w->find("sidebar"));
  auto open = [&] {
    s.w->press("cmd-b");
    s.t.run_until_idle();
    return s.w->find("narrow-sidebar") && s.w->find("sidebar");
  };
  ASSERT_TRUE(open());
  EXPECT_FLOAT_EQ(s.w->get("narrow-sidebar").bounds.x, 52);
  // The scrim closes it.
  s.w->click("narrow-scrim");
  EXPECT_FALSE(s.w->find("narrow-sidebar"));
  // So does Escape, before the terminal sees it.
  ASSERT_TRUE(open());
  s.w->press("escape");
  s.t.run_until_idle();
  EXPECT_FALSE(s.w->find("narrow-sidebar"));
  // And choosing a session in it.
  ASSERT_TRUE(open());
  ASSERT_TRUE(s.w->find("session-" + launch));
  s.w->click("session-" + launch);
  s.t.run_until_idle();
  EXPECT_FALSE(s.w->find("narrow-sidebar"));
  // The key again closes what it opened.
  ASSERT_TRUE(open());
  s.w->press("cmd-b");
  s.t.run_until_idle();
  EXPECT_FALSE(s.w->find("narrow-sidebar"));
  // The palette's row that finds the current session in the sidebar opens
  // the overlay on it.
  s.w->press("cmd-k");
  s.query("在侧栏定位");
  ASSERT_FALSE(palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d()).empty());
  ASSERT_EQ(palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d()).front().title,
            "在侧栏定位当前会话");
  s.w->press("enter");
  s.t.run_until_idle();
  EXPECT_TRUE(s.w->find("narrow-sidebar"));
  EXPECT_TRUE(s.w->find("session-" + launch));
}

// The activity board stands where the sidebar is drawn, so opening it
// brings the sidebar into sight: the overlay of a window too narrow for the
// column, or the column the wide terminal had taken (which then ends). Out
// of sight, the key opens the board rather than closing it unseen. The
// sidebar key in the wide terminal shows the sidebar too, instead of
// flipping the saved choice with nothing to see. A narrow window never
// touches that choice.
TEST_F(Commands, TheBoardAndTheSidebarComeIntoSightWhereverTheSidebarWasKept) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.d().synced() && s.d().selected_launch() && s.prompt(launch);
  })) << s.d().status();
  const auto hidden = [&] { return s.d().column().state.hidden; };
  const auto saved_hidden = [&] { return options::read_view_state_file(data_dir_).sidebar_hidden; };
  const auto board_open = [&] { return s.d().activity().board().open; };
  const ui::Size narrow{800, 600}, wide{1200, 760};
  struct Case {
    const char* name;
    ui::Size size;
    bool hidden, terminal_wide;
    commands::Command key;
    const char* shows;
  };
  const Case cases[] = {
      {"board in a narrow window", narrow, false, false, commands::ToggleActivity{},
       "activity-sidebar"},
      {"board in a narrow window, sidebar hidden", narrow, true, false, commands::OpenActivity{},
       "activity-sidebar"},
      {"board over the wide terminal", wide, false, true, commands::ToggleActivity{},
       "activity-sidebar"},
      {"board over the wide terminal, sidebar hidden", wide, true, true, commands::OpenActivity{},
       "activity-sidebar"},
      {"board over the wide terminal in a narrow window", narrow, false, true,
       commands::ToggleActivity{}, "activity-sidebar"},
      {"sidebar over the wide terminal", wide, false, true, commands::ToggleSidebar{}, "sidebar"},
      {"sidebar over the wide terminal, sidebar hidden", wide, true, true,
       commands::ToggleSidebar{}, "sidebar"},
      {"sidebar over the wide terminal in a narrow window", narrow, false, true,
       commands::ToggleSidebar{}, "narrow-sidebar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hidden) {
      s.command(commands::ToggleSidebar{});
      ASSERT_TRUE(s.until([&] { return hidden() && saved_hidden(); }));
    }
    s.w->resize(c.size);
    if (c.terminal_wide) {
      s.command(commands::ToggleTerminalWide{});
      ASSERT_TRUE(s.d().terminal_wide());
    }
    ASSERT_TRUE(s.until([&] { return !s.shown("sidebar") && !s.shown("activity-sidebar"); }));

    s.command(c.key);
    ASSERT_TRUE(s.until([&] { return s.shown(c.shows); }));
    EXPECT_FALSE(s.d().terminal_wide());
    const bool kept = c.size.width < 820 && c.hidden;
    EXPECT_EQ(hidden(), kept);
    EXPECT_TRUE(s.until([&] { return saved_hidden() == kept; }));
    if (std::holds_alternative<commands::ToggleActivity>(c.key)) {
      // Now in sight, the key leaves the board; the sidebar stays.
      s.command(c.key);
      ASSERT_TRUE(s.until([&] { return !board_open() && s.shown("sidebar"); }));
    }

    // Back to the wide window with its sidebar and no board.
    s.w->resize(wide);
    if (hidden()) s.command(commands::ToggleSidebar{});
    if (board_open()) s.command(commands::ToggleActivity{});
    ASSERT_TRUE(s.until([&] { return !board_open() && !hidden() && s.shown("sidebar"); }));
  }
}

}  // namespace
}  // namespace tarv::app
