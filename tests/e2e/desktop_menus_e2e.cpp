// The window's header and context menus against a real service, offscreen:
// the session menu opens from the header's button and the pane bar's by
// mouse, from the focused terminal by Shift+F10 (arrows, Enter, Escape),
// and from the terminal by a right click; the header's wide-terminal
// button hides both side panels and brings them back; and the whole
// window with its panes, the palette and a context menu looks as recorded,
// light and dark.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "root/desktop.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Menus : public e2e::DesktopTest {
 protected:
  Menus() : DesktopTest("desktop-menus") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The same prompt for everyone, so the pictures do not depend on who runs them.
    use_plain_shell();
  }

  // A second project, which brings the sidebar's layout button.
  bool add_project(const fs::path& folder) {
    fs::create_directories(folder);
    json::Object params;
    params.set("cwd", json::Value(folder.string()));
    params.set("caller_id", json::Value("e2e"));
    params.set("request_id", json::Value("add-" + folder.filename().string()));
    auto out = e2e::program_output({core_, "rpc", "workspace.upsert",
                                    json::to_text(json::Value(std::move(params))), "--data-dir",
                                    data_dir_.string()});
    auto value = json::parse(out);
    return value && value->is_object() && !value->as_object().contains("error");
  }
};

struct Shown : e2e::ShownDesktop {
  using ShownDesktop::ShownDesktop;

  std::string menu() {
    t.run_until_idle();
    auto m = w->find("context-menu");
    return m ? m->text : std::string();
  }
};

TEST_F(Menus, TheSessionMenuOpensFromTheHeaderThePaneBarAndTheTerminal) {
  const auto first = open_shell();
  const auto second = open_shell();
  ASSERT_FALSE(first.empty() || second.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  const auto selected = *s.d().selected_launch();
  ASSERT_TRUE(s.until([&] { return s.prompt(selected); }));

  // The header's button, by mouse; Escape closes the menu.
  s.w->click("session-more");
  EXPECT_NE(s.menu().find("重命名…"), std::string::npos) << s.menu();
  s.w->press("escape");
  EXPECT_EQ(s.menu(), "");

  // From the focused terminal by its key: the menu hangs from its top
  // right corner, 12 px in from the window's right edge and 40 px down,
  // with its first entry lit; the arrow steps to the second entry and
  // Enter runs it (renaming), closing the menu.
  const auto body = s.w->get("pane-body-" + selected).bounds;
  s.w->click(ui::Point{body.x + 60, body.y + 60});
  ASSERT_TRUE(
      s.until([&] { return s.d().terminals().view(selected)->read().owns_focus(s.w->window()); }));
  s.w->press("shift-f10");
  ASSERT_NE(s.menu().find("重命名…"), std::string::npos) << s.menu();
  const auto menu = s.w->get("context-menu").bounds;
  EXPECT_FLOAT_EQ(menu.x + menu.width, 1200 - 12);
  EXPECT_FLOAT_EQ(menu.y, 40);
  // The first entry is lit: drawn on the highlight, unlike the others.
  const auto first_row = s.w->find(ui::ElementId("menu", 0));
  ASSERT_TRUE(first_row);
  for (int i = 1; i < 40; ++i)
    if (auto other = s.w->find(ui::ElementId("menu", i))) {
      EXPECT_NE(other->background, first_row->background) << i;
    }
  s.w->press("down");
  s.w->press("enter");
  EXPECT_EQ(s.menu(), "");
  ASSERT_TRUE(s.until([&] { return s.d().rename_editor().session().has_value(); }))
      << s.d().status();
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return !s.d().rename_editor().session(); }));

  // A right click in the terminal opens the terminal's own menu.
  s.w->click(ui::Point{body.x + 60, body.y + 60}, ui::MouseButton::Right);
  EXPECT_NE(s.menu().find("粘贴"), std::string::npos) << s.menu();
  s.w->press("escape");
  EXPECT_EQ(s.menu(), "");

  // Split with the other session: each pane bar's button opens that
  // pane's session menu, hanging from the click by the menu's top right
  // corner, so the right pane's menu stays beside its button and in view.
  const auto other = selected == first ? second : first;
  s.command(commands::SplitWith{other, false});
  for (const auto& pane : {selected, other}) {
    const auto id = "pane-more-" + pane;
    ASSERT_TRUE(s.until([&] { return s.w->find(id).has_value(); }));
    s.w->hover("pane-bar-" + pane);
    s.t.run_until_idle();
    const auto button = s.w->get(id).bounds;
    s.w->click(id);
    EXPECT_NE(s.menu().find("重命名…"), std::string::npos) << s.menu();
    const auto shown = s.w->get("context-menu").bounds;
    EXPECT_NEAR(shown.x + shown.width, button.x + button.width / 2, 0.5f) << pane;
    EXPECT_NEAR(shown.y, button.y + button.height / 2, 0.5f) << pane;
    EXPECT_LE(shown.x + shown.width, 1200 - 8);
    s.w->press("escape");
    EXPECT_EQ(s.menu(), "");
  }
}

// On the wall a pane's bar opens its run in the run's own project: the
// wall closes and that run is the selected one; the header names the wall
// while it shows.
TEST_F(Menus, APaneOnTheWallOpensItsRunInItsProject) {
  const auto here = open_shell();
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  const auto there = open_shell(other);
  ASSERT_FALSE(here.empty() || there.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().data().sessions.size() == 2; }))
      << s.d().status();
  s.command(commands::SelectSession{here});
  s.command(commands::ToggleWall{});
  ASSERT_TRUE(s.d().pane_state().boards.wall_open);
  s.t.run_until_idle();
  EXPECT_TRUE(s.w->find("wall-empty-close"));
  s.command(commands::WallAdd{here});
  s.command(commands::WallAdd{there});
  ASSERT_TRUE(s.until([&] {
    const auto& wall = s.d().pane_state().boards.wall;
    return s.d().pane_state().boards.wall_open && wall && wall->len() == 2;
  })) << s.d().status();
  s.t.run_until_idle();
  EXPECT_NE(s.w->get("title-drag").text.find("多项目分屏"), std::string::npos)
      << s.w->get("title-drag").text;
  ASSERT_TRUE(s.w->find("pane-open-" + there));
  s.w->click("pane-open-" + there);
  ASSERT_TRUE(s.until([&] { return !s.d().pane_state().boards.wall_open; }));
  EXPECT_EQ(s.d().selected_launch(), there);
}

TEST_F(Menus, TheHeadersWideButtonHidesBothSidePanelsAndBringsThemBack) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  ASSERT_TRUE(s.until([&] { return s.w->find("sidebar-list").has_value(); }));
  EXPECT_NE(s.w->get("terminal-wide-toggle").label.find("宽屏看终端"), std::string::npos);

  s.w->click("terminal-wide-toggle");
  ASSERT_TRUE(s.until([&] { return s.d().terminal_wide(); }));
  s.t.run_until_idle();
  EXPECT_FALSE(s.w->find("sidebar-list"));
  EXPECT_EQ(s.w->get("terminal-wide-toggle").text, "退出宽屏");

  s.w->click("terminal-wide-toggle");
  ASSERT_TRUE(s.until([&] { return !s.d().terminal_wide(); }));
  ASSERT_TRUE(s.until([&] { return s.w->find("sidebar-list").has_value(); }));
}

TEST_F(Menus, TheWindowThePaletteAndAMenuLookAsRecorded) {
  const auto first = open_shell();
  const auto second = open_shell();
  ASSERT_FALSE(first.empty() || second.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  const auto selected = *s.d().selected_launch();
  const auto other = selected == first ? second : first;
  s.command(commands::SplitWith{other, false});
  ASSERT_TRUE(s.until([&] { return s.prompt(first) && s.prompt(second); }));

  // Sessions and panes with the header, toolbar and status bar.
  s.looks("menus_window");

  s.w->click("session-more");
  ASSERT_NE(s.menu(), "");
  s.looks("menus_context_menu");
  s.w->press("escape");

  s.w->press("cmd-k");
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  s.looks("menus_palette");
  s.w->press("escape");

  s.command(commands::NewSession{});
  ASSERT_TRUE(s.until([&] {
    return s.d().palette_state().open && s.d().palette_state().mode == palette::PaletteMode::Agents;
  }));
  s.looks("menus_palette_agents");
  s.w->press("escape");

  // A project's menu; with a second project, the sidebar layout menu with
  // the check on the layout in force.
  s.w->click("active-project-more");
  ASSERT_NE(s.menu(), "");
  s.looks("menus_project_menu");
  s.w->press("escape");
  ASSERT_TRUE(add_project(root_ / "second"));
  ASSERT_TRUE(s.until([&] { return s.w->find("toggle-sidebar-layout").has_value(); }));
  s.w->click("toggle-sidebar-layout", ui::MouseButton::Right);
  ASSERT_NE(s.menu(), "");
  s.looks("menus_layout_menu");
}

// The palette as drawn and driven: its parts by id and label, the arrows
// wrapping, Tab kept, the pointer selecting and running a row, and the
// backdrop and Escape closing it; each mode names its list.
TEST_F(Menus, ThePaletteIsDrivenByKeysAndByThePointer) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  const auto selected = [&] { return s.d().palette_state().selected; };
  const auto lit = [&](std::size_t i) {
    auto row = s.w->find(ui::ElementId("palette", static_cast<std::int64_t>(i)));
    return row && row->selected;
  };

  s.w->press("cmd-k");
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  s.t.run_until_idle();
  ASSERT_TRUE(s.w->find("palette-scrim"));
  const auto panel = s.w->get("palette");
  EXPECT_EQ(panel.label, "命令面板");
  EXPECT_EQ(panel.bounds.width, 600);
  EXPECT_EQ(panel.bounds.y - s.w->get("palette-scrim").bounds.y, 64);
  EXPECT_EQ(s.w->get("palette-input").bounds.height, 48);
  EXPECT_NE(s.w->get("palette-input").text.find("esc"), std::string::npos);
  const auto list = s.w->get("palette-list");
  EXPECT_EQ(list.label, "搜索结果");
  EXPECT_LE(list.bounds.height, 380);
  const auto rows = palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d()).size();
  ASSERT_GT(rows, 2u);
  EXPECT_EQ(s.w->get(ui::ElementId("palette", 0)).bounds.height, 34);
  EXPECT_EQ(s.w->get(ui::ElementId("palette", 0))
                .label.find(
                    palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d())[0].title),
            0u);
  EXPECT_TRUE(lit(0));

  // The arrows (and Ctrl+N and Ctrl+P) step and wrap; Tab stays.
  s.w->press("down");
  EXPECT_EQ(selected(), 1u);
  s.t.run_until_idle();
  EXPECT_TRUE(lit(1));
  EXPECT_FALSE(lit(0));
  s.w->press("ctrl-p");
  s.w->press("up");
  EXPECT_EQ(selected(), rows - 1);
  s.w->press("ctrl-n");
  EXPECT_EQ(selected(), 0u);
  s.w->press("tab");
  EXPECT_TRUE(s.d().palette_state().open);
  EXPECT_EQ(selected(), 0u);

  // The pointer selects the row under it; a press on the backdrop closes.
  s.w->hover(ui::ElementId("palette", 2));
  EXPECT_EQ(selected(), 2u);
  s.w->click(ui::Point{20, 700});
  ASSERT_TRUE(s.until([&] { return !s.d().palette_state().open; }));
  s.t.run_until_idle();
  EXPECT_FALSE(s.w->find("palette-scrim"));

  // Typed text filters; what matches nothing says so.
  s.w->press("cmd-k");
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  s.w->type("zqzqzqzq");
  ASSERT_TRUE(s.until([&] {
    return palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d()).empty();
  }));
  s.t.run_until_idle();
  EXPECT_EQ(s.w->get("palette-empty").text, "没有匹配的会话、项目或命令");
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return !s.d().palette_state().open; }));

  // A click runs the row: the settings open.
  s.w->press("cmd-k");
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  s.w->type("设置");
  s.t.run_until_idle();
  std::optional<std::size_t> settings;
  const auto items = palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d());
  for (std::size_t i = 0; i < items.size() && !settings; ++i)
    if (std::holds_alternative<commands::OpenSettings>(items[i].command)) settings = i;
  ASSERT_TRUE(settings);
  s.w->click(ui::ElementId("palette", static_cast<std::int64_t>(*settings)));
  ASSERT_TRUE(s.until([&] { return !s.d().palette_state().open; }));
  ASSERT_TRUE(s.until([&] { return s.d().settings_scene().shown(); }));
  s.w->press("escape");

  // The other modes: the panel and the list say what they hold.
  struct Mode {
    commands::Command open;
    const char* panel;
    const char* list;
    float at_most;
  };
  const Mode modes[] = {
      {commands::NewSession{}, "新建会话", "可启动的 Agent", 460},
      {commands::FindFile{}, "命令面板", "匹配的文件", 380},
      {commands::SearchText{}, "命令面板", "匹配的行", 380},
  };
  for (const auto& m : modes) {
    s.command(m.open);
    ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
    s.t.run_until_idle();
    EXPECT_EQ(s.w->get("palette").label, m.panel);
    EXPECT_EQ(s.w->get("palette-list").label, m.list);
    EXPECT_LE(s.w->get("palette-list").bounds.height, m.at_most);
    s.w->press("escape");
    ASSERT_TRUE(s.until([&] { return !s.d().palette_state().open; }));
  }
}

// In an empty agents list a digit starts the agent of that number, typed
// as a key or committed by an input method as a full-width digit; a
// number without an agent becomes the query, as any text; after a letter
// a digit is text. While an input method composes in the query the arrows
// are the input's.
TEST_F(Menus, AnEmptyAgentsListStartsTheAgentOfATypedNumber) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  const auto sessions = [&] { return s.d().data().sessions.size(); };
  const auto open_agents = [&] {
    s.command(commands::NewSession{});
    return s.until([&] {
      return s.d().palette_state().open &&
             s.d().palette_state().mode == palette::PaletteMode::Agents;
    });
  };
  const auto launchable = [&] {
    std::size_t n = 0;
    for (const auto& r : palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d()))
      if (std::holds_alternative<commands::StartSession>(r.command) && !r.blocked) ++n;
    return n;
  };
  ASSERT_TRUE(open_agents());
  ASSERT_GE(launchable(), 1u);
  ASSERT_LT(launchable(), 9u);
  const auto before = sessions();

  s.w->press("9");
  s.t.run_until_idle();
  EXPECT_TRUE(s.d().palette_state().open);
  EXPECT_EQ(s.d().palette_state().query, "9");
  EXPECT_EQ(sessions(), before);
  s.w->press("backspace");
  s.t.run_until_idle();
  ASSERT_EQ(s.d().palette_state().query, "");
  s.w->type("s");
  s.w->press("1");
  s.t.run_until_idle();
  EXPECT_EQ(s.d().palette_state().query, "s1");
  s.w->press("backspace");
  s.w->press("backspace");
  s.t.run_until_idle();
  ASSERT_EQ(s.d().palette_state().query, "");

  // A digit an input method commits goes to the palette's input, which
  // holds the keyboard focus while nothing else has taken it.
  s.w->commit("\uFF11");
  EXPECT_FALSE(s.d().palette_state().open);
  ASSERT_TRUE(s.until([&] { return sessions() == before + 1; })) << s.d().status();
  // The new session is listed before the start's own reply lands; until it
  // has, the window refuses another start ("正在处理上一个操作，请稍候。").
  ASSERT_TRUE(s.until([&] { return !s.d().busy(); })) << s.d().status();
  // A key reaches the open palette first, wherever the focus is (the run
  // just started has its terminal); the start also has the agents'
  // readiness checked again: the digit waits for a row that can start.
  ASSERT_TRUE(open_agents());
  ASSERT_TRUE(s.until([&] { return launchable() >= 1; }));
  s.w->press("1");
  EXPECT_FALSE(s.d().palette_state().open);
  ASSERT_TRUE(s.until([&] { return sessions() == before + 2; })) << s.d().status();

  // Composing: the arrows do not step the rows.
  s.w->press("cmd-k");
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  ASSERT_GT(palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), s.d()).size(), 1u);
  s.w->compose("ni");
  s.w->press("down");
  EXPECT_EQ(s.d().palette_state().selected, 0u);
  s.w->commit("你");
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return !s.d().palette_state().open; }));
}

// Every menu of the window is the one menu: the popover named "操作",
// rows of 28 px, separators and rows by index; the arrows step over the
// separators and wrap, Enter runs the lit row, Escape and a press outside
// close it, another key closes it and goes on; opening a menu closes the
// palette.
TEST_F(Menus, EveryMenuIsTheWindowsOneMenuDrivenByKeysAndThePointer) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  ASSERT_TRUE(s.until([&] { return s.w->find(sidebar::row_id(launch)).has_value(); }));
  const auto cursor = [&] { return s.d().menu().menu()->cursor; };

  // The session menu from its sidebar row.
  s.w->click(sidebar::row_id(launch), ui::MouseButton::Right);
  ASSERT_TRUE(s.w->find("context-menu"));
  EXPECT_EQ(s.w->get("context-menu").label, "操作");
  EXPECT_EQ(s.w->get(ui::ElementId("menu", 0)).bounds.height, 28);
  const auto& entries = s.d().menu().menu()->entries;
  std::size_t separators = 0;
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto id = static_cast<std::int64_t>(i);
    if (entries[i].kind == ui::ContextMenuItem::Kind::Separator) {
      ++separators;
      EXPECT_TRUE(s.w->find(ui::ElementId("menu-sep", id))) << i;
    } else {
      EXPECT_EQ(s.w->get(ui::ElementId("menu", id)).label, entries[i].label);
      last = i;
    }
  }
  EXPECT_GT(separators, 0u);
  EXPECT_FALSE(cursor());
  s.w->press("up");
  EXPECT_EQ(cursor(), last);
  s.w->press("down");
  EXPECT_EQ(cursor(), 0u);
  s.t.run_until_idle();
  EXPECT_TRUE(s.w->get(ui::ElementId("menu", 0)).selected);
  // The pointer moves the cursor.
  s.w->hover(ui::ElementId("menu", static_cast<std::int64_t>(*last)));
  EXPECT_EQ(cursor(), last);
  s.w->press("escape");
  EXPECT_EQ(s.menu(), "");

  // A press outside closes the menu and reaches nothing else.
  s.w->click(sidebar::row_id(launch), ui::MouseButton::Right);
  ASSERT_TRUE(s.w->find("context-menu"));
  s.w->click(ui::Point{1100, 700});
  EXPECT_EQ(s.menu(), "");

  // The layout menu (a second project brings its button) by pointer: the
  // three layouts, a separator, the reset; Enter on the stacked layout
  // chooses it.
  ASSERT_TRUE(add_project(root_ / "second"));
  ASSERT_TRUE(s.until([&] { return s.w->find("toggle-sidebar-layout").has_value(); }));
  s.w->click("toggle-sidebar-layout", ui::MouseButton::Right);
  ASSERT_TRUE(s.w->find("context-menu"));
  EXPECT_EQ(s.w->get(ui::ElementId("menu", 0)).label, "自动（随窗口自适应）");
  EXPECT_EQ(s.w->get(ui::ElementId("menu", 1)).label, "左右双栏（左项目 · 右对话）");
  EXPECT_EQ(s.w->get(ui::ElementId("menu", 2)).label, "上下双区（上项目 · 下对话）");
  EXPECT_TRUE(s.w->find(ui::ElementId("menu-sep", 3)));
  EXPECT_EQ(s.w->get(ui::ElementId("menu", 4)).label, "恢复默认侧栏尺寸");
  s.w->press("down");
  s.w->press("down");
  s.w->press("down");
  s.w->press("enter");
  EXPECT_EQ(s.menu(), "");
  ASSERT_TRUE(s.until([&] {
    return s.w->get("toggle-sidebar-layout").label.find("当前：上下双区") != std::string::npos;
  })) << s.w->get("toggle-sidebar-layout").label;
  // And by a click: back to automatic.
  s.w->click("toggle-sidebar-layout", ui::MouseButton::Right);
  s.w->click(ui::ElementId("menu", 0));
  EXPECT_EQ(s.menu(), "");
  ASSERT_TRUE(s.until([&] {
    return s.w->get("toggle-sidebar-layout").label.find("当前：自动") != std::string::npos;
  })) << s.w->get("toggle-sidebar-layout").label;

  // A letter closes the menu and goes on to the focused terminal.
  const auto body = s.w->get("pane-body-" + launch).bounds;
  s.w->click(ui::Point{body.x + 60, body.y + 60});
  ASSERT_TRUE(
      s.until([&] { return s.d().terminals().view(launch)->read().owns_focus(s.w->window()); }));
  s.w->press("shift-f10");
  ASSERT_TRUE(s.w->find("context-menu"));
  EXPECT_EQ(cursor(), 0u);
  s.w->type("echo menu-passed-$((6*7))");
  s.w->press("enter");
  EXPECT_EQ(s.menu(), "");
  ASSERT_TRUE(s.until([&] { return s.screen(launch).find("menu-passed-42") != std::string::npos; }))
      << s.screen(launch);

  // A menu opened over the palette closes the palette.
  s.w->press("cmd-k");
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  s.desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.menus(cx).open({300, 300},
                     std::vector<ui::ContextMenuItem>{ui::ContextMenuItem::note("说明")});
  });
  ASSERT_NE(s.menu(), "");
  EXPECT_FALSE(s.d().palette_state().open);
  s.w->press("escape");
  EXPECT_EQ(s.menu(), "");
}

// A row acts on a whole click, as the menu closes on the release: the
// press alone keeps the menu open, a press on one row let go over another
// chooses nothing, and the focus stays with what held it. Over a terminal
// the paste lands and the terminal keeps the keys; a row that opens
// another view (the terminal's find bar, the rename editor) leaves it open.
TEST_F(Menus, AMenuRowActsOnAClickAndLeavesTheFocusBeneath) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  ASSERT_TRUE(s.until([&] { return s.prompt(launch); }));
  const auto view = [&] { return s.d().terminals().view(launch); };
  const auto body = s.w->get("pane-body-" + launch).bounds;
  const ui::Point inside{body.x + 60, body.y + 60};
  s.w->click(inside);
  ASSERT_TRUE(s.until([&] { return view()->read().owns_focus(s.w->window()); }));
  const auto row_of = [&](const std::string& label) -> std::optional<ui::Point> {
    s.t.run_until_idle();
    for (int i = 0; i < 40; ++i)
      if (auto row = s.w->find(ui::ElementId("menu", i)); row && row->label.starts_with(label))
        return ui::Point{row->bounds.x + row->bounds.width / 2,
                         row->bounds.y + row->bounds.height / 2};
    ADD_FAILURE() << "no row " << label << " in " << s.menu();
    return std::nullopt;
  };

  // Pressed on "粘贴" and let go over "插入图片…": nothing runs and the
  // menu stays open.
  s.t.app().write_to_clipboard("echo clicked-$((6*7))");
  s.w->click(inside, ui::MouseButton::Right);
  auto paste = row_of("粘贴");
  auto images = row_of("插入图片");
  ASSERT_TRUE(paste && images);
  s.w->mouse_down(*paste);
  s.t.run_until_idle();
  EXPECT_NE(s.menu(), "");
  s.w->mouse_move(*images, ui::MouseButton::Left);
  s.w->mouse_up(*images);
  s.t.run_until_idle();
  EXPECT_NE(s.menu(), "");
  EXPECT_EQ(s.screen(launch).find("echo clicked"), std::string::npos) << s.screen(launch);
  s.w->press("escape");
  EXPECT_EQ(s.menu(), "");

  // A whole click on "粘贴": the text reaches the shell and the terminal
  // still takes the keys.
  s.w->click(inside, ui::MouseButton::Right);
  paste = row_of("粘贴");
  ASSERT_TRUE(paste);
  s.w->mouse_down(*paste);
  s.t.run_until_idle();
  EXPECT_NE(s.menu(), "") << "a row acts on the release";
  s.w->mouse_up(*paste);
  s.t.run_until_idle();
  EXPECT_EQ(s.menu(), "");
  EXPECT_TRUE(view()->read().owns_focus(s.w->window()));
  s.w->press("enter");
  ASSERT_TRUE(s.until([&] { return s.screen(launch).find("clicked-42") != std::string::npos; }))
      << s.screen(launch);

  // The find row opens the terminal's find bar, which keeps the keys.
  s.w->click(inside, ui::MouseButton::Right);
  auto find = row_of("在终端中查找");
  ASSERT_TRUE(find);
  s.w->click(*find);
  ASSERT_TRUE(s.until([&] { return view()->read().search_open(); }));
  EXPECT_EQ(s.menu(), "");
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return !view()->read().search_open(); }));

  // The session menu's rename row opens the rename editor over the pane
  // bar; the release does not close it.
  s.w->click("session-more");
  auto rename = row_of("重命名");
  ASSERT_TRUE(rename);
  s.w->click(*rename);
  ASSERT_TRUE(s.until([&] { return s.d().rename_editor().session().has_value(); }))
      << s.d().status();
  s.t.run_until_idle();
  EXPECT_TRUE(s.d().rename_editor().session().has_value());
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return !s.d().rename_editor().session(); }));
}

}  // namespace
}  // namespace tarv::app
