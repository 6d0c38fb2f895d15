// The pane area of the desktop window against a real service, offscreen:
// a session dragged from the sidebar onto the right half of a pane splits
// it and both panes show live shells that take keys; zoom shows the one
// pane and gives the others back; the gap between two panes resizes them;
// the layout comes back when the window is opened again; closing a pane
// leaves its session running; a pane's session dragged onto another pane
// moves there; a drag released away from the panes leaves no hint; the
// multi-project wall shows two projects' sessions side by side.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "navigation/selection.hpp"
#include "panes/pane_state.hpp"
#include "panes/split_view.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using e2e::program_output;

ui::Point centre(const ui::Bounds& b) { return {b.x + b.width / 2, b.y + b.height / 2}; }

// The window as a restarted one opens: on the layout saved in the data
// directory.
struct PaneWindow : e2e::ShownDesktop {
  PaneWindow(const fs::path& data_dir, const fs::path& cwd, const std::string& core)
      : ShownDesktop(data_dir, cwd, core, {1100, 700}, true) {}

  const panes::Layout* board(const fs::path& project) {
    return d().pane_state().boards.board(project.string());
  }
  // Drags the sidebar row of `launch` to a point of the element `target`
  // at the fractions (fx, fy) of its box.
  void drag_row_to(const std::string& launch, const std::string& target, float fx, float fy) {
    auto from = w->get(sidebar::row_id(launch)).bounds;
    auto to = w->get(target).bounds;
    w->drag(centre(from), {to.x + to.width * fx, to.y + to.height * fy}, 10);
  }
};

// A second project folder beside the window's own.
class PaneArea : public e2e::DesktopTest {
 protected:
  PaneArea() : DesktopTest("panes-e2e") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_ = root_ / "other";
    fs::create_directories(other_);
    // The same prompt for every user, so the picture does not depend on
    // who runs the test.
    use_plain_shell();
  }

  // Stops a run from the command line and waits until the window lists it
  // ended: its session's id, or empty when it is not listed or not ended.
  std::string stopped(e2e::ShownDesktop& win, const std::string& launch) {
    std::string session_id;
    for (const auto& s : win.d().data().sessions)
      if (s.launch_id == launch) session_id = s.session_id;
    if (session_id.empty()) return {};
    program_output({core_, "stop", launch, "--data-dir", data_dir_.string()});
    const bool ended = win.until([&] {
      const auto* s = selection::find_launch(win.d().data().sessions, launch);
      return s && s->phase != domain::LaunchPhase::Running;
    });
    return ended ? session_id : std::string();
  }

  std::string view_file() {
    std::ifstream in(data_dir_ / "desktop-view.json");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  fs::path other_;
};

TEST_F(PaneArea, ASplitByDragTakesKeysZoomsResizesAndComesBackAfterARestart) {
  const auto first = open_shell(project_);
  const auto second = open_shell(project_);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  float ratio = 0.5f;
  {
    PaneWindow win(data_dir_, project_, core_);
    ASSERT_TRUE(win.until([&] {
      return win.d().synced() && win.w->find(sidebar::row_id(first)) &&
             win.w->find(sidebar::row_id(second));
    })) << win.d().status();
    win.command(commands::SelectSession{first});
    ASSERT_TRUE(win.until([&] { return win.prompt(first); })) << win.screen(first);
    EXPECT_FALSE(win.board(project_));

    // The second session dropped on the right half of the first's pane.
    win.drag_row_to(second, "pane-" + first, 0.9f, 0.5f);
    ASSERT_TRUE(win.until([&] { return win.board(project_) != nullptr; })) << win.d().status();
    const auto* board = win.board(project_);
    EXPECT_EQ(board->collect(), (std::vector<std::string>{first, second}));
    ASSERT_TRUE(board->root.as_split());
    EXPECT_EQ(board->root.as_split()->axis, panes::Axis::Row);
    EXPECT_FALSE(win.d().pane_state().drop_hint);
    // Both panes are live shells, side by side.
    ASSERT_TRUE(win.until([&] { return win.prompt(first) && win.prompt(second); }))
        << win.screen(first) << " / " << win.screen(second);
    auto left = win.w->get("pane-" + first).bounds;
    auto right = win.w->get("pane-" + second).bounds;
    EXPECT_LT(left.x + left.width, right.x);
    EXPECT_NEAR(left.width, right.width, 2.0f);

    // A press on a pane focuses it; keys go to its shell only.
    win.w->click(centre(win.w->get("pane-body-" + second).bounds));
    EXPECT_EQ(win.d().selected_launch(), second);
    win.w->type("echo b$((2+3))");
    win.w->press("enter");
    ASSERT_TRUE(win.until([&] { return win.screen(second).find("b5") != std::string::npos; }))
        << win.screen(second);
    win.w->click(centre(win.w->get("pane-body-" + first).bounds));
    EXPECT_EQ(win.d().selected_launch(), first);
    win.w->type("echo a$((1+1))");
    win.w->press("enter");
    ASSERT_TRUE(win.until([&] { return win.screen(first).find("a2") != std::string::npos; }))
        << win.screen(first);
    EXPECT_EQ(win.screen(second).find("a2"), std::string::npos);
    EXPECT_EQ(win.screen(first).find("b5"), std::string::npos);

    // The picture of the two panes.
    win.t->advance(ui::Millis(0));
    auto golden = ui::testing::compare_golden(
        win.w->window(), std::string(TARV_E2E_GOLDEN_DIR) + "/desktop_split_panes.png", 24, 0.01);
    EXPECT_TRUE(golden.ok) << golden.message;

    // Zoom shows the focused pane alone; again, both come back.
    win.w->press("cmd-shift-enter");
    ASSERT_TRUE(win.board(project_)->zoomed);
    EXPECT_TRUE(win.w->find("pane-" + first));
    EXPECT_FALSE(win.w->find("pane-" + second));
    EXPECT_GT(win.w->get("pane-" + first).bounds.width, left.width * 1.8f);
    win.w->press("cmd-shift-enter");
    EXPECT_FALSE(win.board(project_)->zoomed);
    EXPECT_TRUE(win.w->find("pane-" + second));
    // The bar's zoom button says what it does, with its key.
    auto tip_of = [&](const std::string& id) {
      win.w->hover(id);
      win.t->advance(ui::Millis(500));
      auto tip = win.w->find("tooltip");
      return tip ? tip->text : std::string();
    };
    EXPECT_TRUE(tip_of("pane-zoom-" + first).starts_with("放大这个分屏"))
        << tip_of("pane-zoom-" + first);
    EXPECT_EQ(tip_of("pane-close-" + first), "关闭分屏（会话继续运行）");
    win.w->click("pane-zoom-" + first);
    ASSERT_TRUE(win.board(project_)->zoomed);
    EXPECT_TRUE(tip_of("pane-zoom-" + first).starts_with("显示全部分屏"))
        << tip_of("pane-zoom-" + first);
    win.w->click("pane-zoom-" + first);
    EXPECT_FALSE(win.board(project_)->zoomed);
    // The selected pane's button leaves the selection as it is; another
    // pane's selects its run first, so the zoom shows that one.
    const auto epoch = win.d().selection_epoch();
    win.w->click("pane-zoom-" + first);
    ASSERT_TRUE(win.board(project_)->zoomed);
    win.w->click("pane-zoom-" + first);
    EXPECT_FALSE(win.board(project_)->zoomed);
    EXPECT_EQ(win.d().selection_epoch(), epoch);
    win.w->click("pane-zoom-" + second);
    ASSERT_TRUE(win.board(project_)->zoomed);
    EXPECT_EQ(win.d().selected_launch(), second);
    EXPECT_TRUE(win.w->find("pane-" + second));
    EXPECT_FALSE(win.w->find("pane-" + first));
    win.w->click("pane-zoom-" + second);
    EXPECT_FALSE(win.board(project_)->zoomed);
    win.w->click(centre(win.w->get("pane-body-" + first).bounds));
    EXPECT_EQ(win.d().selected_launch(), first);

    // Focus moves between panes by keys.
    win.w->press("cmd-alt-right");
    EXPECT_EQ(win.d().selected_launch(), second);
    win.w->press("cmd-alt-left");
    EXPECT_EQ(win.d().selected_launch(), first);

    // Dragging the gap 120 px to the left narrows the first pane.
    auto gap = win.w->get(panes::gap_id({})).bounds;
    win.w->drag(centre(gap), {centre(gap).x - 120, centre(gap).y}, 6);
    ratio = win.board(project_)->root.as_split()->ratio;
    EXPECT_LT(ratio, 0.45f);
    EXPECT_GT(ratio, 0.2f);
    EXPECT_LT(win.w->get("pane-" + first).bounds.width, left.width - 80);
  }
  EXPECT_NE(view_file().find("\"layouts\""), std::string::npos) << view_file();

  // A new window on the same data: the layout, its ratio and both live
  // shells are back.
  {
    PaneWindow win(data_dir_, project_, core_);
    ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
    ASSERT_TRUE(win.board(project_));
    EXPECT_EQ(win.board(project_)->collect(), (std::vector<std::string>{first, second}));
    EXPECT_NEAR(win.board(project_)->root.as_split()->ratio, ratio, 1e-4);
    ASSERT_TRUE(win.until([&] {
      return win.screen(first).find("a2") != std::string::npos &&
             win.screen(second).find("b5") != std::string::npos;
    })) << win.screen(first)
        << " / " << win.screen(second);

    // Closing a pane ends the split; its session keeps running.
    win.w->hover("pane-bar-" + second);
    win.w->click("pane-close-" + second);
    ASSERT_TRUE(win.until([&] { return win.board(project_) == nullptr; }));
    EXPECT_FALSE(win.w->find("pane-" + second));
    EXPECT_TRUE(win.w->find("pane-" + first));
    EXPECT_TRUE(running(second));
  }
  EXPECT_EQ(view_file().find(second), std::string::npos) << view_file();
}

// A key typed into a pane and its echo render no view: the terminal's
// canvas is painted again in the frame the window shows (the panes' cards,
// the pane area and the window around them neither render nor are laid
// out), and the painting the window keeps shows the echo.
TEST_F(PaneArea, AKeyAndItsEchoRenderNoViewAndPaintOnlyTheTerminal) {
  const auto first = open_shell(project_);
  const auto second = open_shell(project_);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] {
    return win.d().synced() && win.w->find(sidebar::row_id(first)) &&
           win.w->find(sidebar::row_id(second));
  })) << win.d().status();
  win.command(commands::SelectSession{first});
  ASSERT_TRUE(win.until([&] { return win.prompt(first); })) << win.screen(first);
  win.drag_row_to(second, "pane-" + first, 0.9f, 0.5f);
  ASSERT_TRUE(win.until([&] { return win.prompt(first) && win.prompt(second); }))
      << win.screen(first) << " / " << win.screen(second);
  win.w->click(centre(win.w->get("pane-body-" + second).bounds));
  ASSERT_EQ(win.d().selected_launch(), second);
  const auto view = win.d().terminals().view(second);
  ASSERT_TRUE(view);
  // Once the click's effects have settled (the shell quiet, the frames
  // drawn), each key and its echo.
  win.w->type("echo z");
  ASSERT_TRUE(win.until([&] { return win.screen(second).find("echo z") != std::string::npos; }))
      << win.screen(second);
  win.t->run_until_idle();
  (void)win.w->take_rendered_views();
  std::string typed = "echo z";
  for (const char* key : {"a", "b", "c"}) {
    win.w->type(key);
    typed += key;
    ASSERT_TRUE(win.until([&] { return win.screen(second).find(typed) != std::string::npos; }))
        << win.screen(second);
    const auto rendered = win.w->take_rendered_views();
    EXPECT_TRUE(rendered.empty()) << key;
    for (const auto entity : rendered) EXPECT_EQ(entity, view->id()) << key;
    EXPECT_LT(win.w->kept_painting_mismatch(), 1e-4) << key;
  }
}

// Sixteen panes on the wall print a burst each at once (a few thousand
// lines: the thread checker runs this too, beside other tests): once every
// program's last line has reached its terminal and the window has drawn
// what it asked to, its picture, kept frame by frame from what each frame
// repainted, is the picture of the whole window painted afresh (no pane
// left on a frame from before its end).
TEST_F(PaneArea, SixteenPanesThatPrintAtOnceEachShowTheirLastLine) {
  const fs::path go = root_ / "go";
  std::vector<std::string> ids;
  for (int k = 0; k < 16; ++k) {
    const std::string script = "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done; seq 1 " +
                               std::to_string(2000 + 500 * k) + "; echo END-$((" +
                               std::to_string(k) + "+100)); exec sleep 600";
    ids.push_back(open_in(project_, {"/bin/sh", "-c", script}));
    ASSERT_FALSE(ids.back().empty());
  }
  // The window opens on the wall of the sixteen, four columns of four,
  // as a restarted window does.
  using panes::Axis;
  using panes::Node;
  auto pair = [](Axis axis, Node a, Node b) { return Node::split(axis, 0.5f, a, b); };
  std::vector<Node> columns;
  for (std::size_t c = 0; c < 4; ++c) {
    auto leaf = [&](std::size_t r) { return Node::leaf(ids[c * 4 + r]); };
    columns.push_back(pair(Axis::Column, pair(Axis::Column, leaf(0), leaf(1)),
                           pair(Axis::Column, leaf(2), leaf(3))));
  }
  panes::Layout wall;
  wall.root = pair(Axis::Row, pair(Axis::Row, columns[0], columns[1]),
                   pair(Axis::Row, columns[2], columns[3]));
  wall.focus = ids.front();
  options::ViewState view;
  view.cwd = project_.string();
  view.launch_id = ids.front();
  view.wall = json::to_value(wall);
  view.wall_open = true;
  ASSERT_TRUE(options::write_view_state_file(data_dir_, view));
  e2e::ShownDesktop win(data_dir_, project_, core_, {1600, 1000}, true);
  const auto all_ready = [&] {
    for (const auto& id : ids) {
      auto v = win.d().terminals().view(id);
      if (!v || !v->read().ready()) return false;
    }
    return true;
  };
  ASSERT_TRUE(win.until(all_ready, 60s)) << win.d().status();
  ASSERT_TRUE(win.d().pane_state().boards.wall_open);
  for (const auto& id : ids) ASSERT_TRUE(win.w->find("pane-body-" + id)) << id;
  std::ofstream{go};
  const auto ended = [&] {
    for (std::size_t k = 0; k < ids.size(); ++k)
      if (win.screen(ids[k]).find("END-" + std::to_string(100 + k)) == std::string::npos)
        return false;
    return true;
  };
  ASSERT_TRUE(win.until(ended, 180s)) << win.screen(ids.back());
  win.t->run_until_idle();
  EXPECT_LT(win.w->kept_painting_mismatch(), 1e-4);
}

TEST_F(PaneArea, PanesMoveByDragAndADragReleasedElsewhereLeavesNoHint) {
  const auto a = open_shell(project_);
  const auto b = open_shell(project_);
  const auto c = open_shell(project_);
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.w->find(sidebar::row_id(c)); }))
      << win.d().status();
  win.command(commands::SelectSession{a});
  ASSERT_TRUE(win.until([&] { return win.prompt(a); }));
  win.drag_row_to(b, "pane-" + a, 0.9f, 0.5f);
  ASSERT_TRUE(win.until([&] { return win.board(project_) != nullptr; }));
  // c below b.
  win.drag_row_to(c, "pane-" + b, 0.5f, 0.95f);
  ASSERT_TRUE(win.until([&] { return win.board(project_)->len() == 3; }));
  EXPECT_EQ(win.board(project_)->collect(), (std::vector<std::string>{a, b, c}));
  ASSERT_TRUE(win.until([&] { return win.prompt(a) && win.prompt(b) && win.prompt(c); }));

  // c's pane bar dragged onto the left edge of a: c now stands first.
  auto bar = win.w->get("pane-bar-" + c).bounds;
  auto target = win.w->get("pane-" + a).bounds;
  win.w->drag({bar.x + 30, bar.y + bar.height / 2}, {target.x + 10, target.y + target.height / 2},
              10);
  ASSERT_TRUE(win.until([&] { return win.board(project_)->collect().front() == c; }))
      << win.board(project_)->collect().front();
  EXPECT_EQ(win.board(project_)->len(), 3u);

  // A drag over a pane shows where it would land; released over the
  // sidebar it lands nowhere and the hint goes.
  const auto before = *win.board(project_);
  auto row = win.w->get(sidebar::row_id(b)).bounds;
  auto pane = win.w->get("pane-" + a).bounds;
  win.w->mouse_down(centre(row));
  for (int i = 1; i <= 8; ++i)
    win.w->mouse_move({row.x + (pane.x + pane.width * 0.9f - row.x) * i / 8.0f,
                       centre(row).y + (centre(pane).y - centre(row).y) * i / 8.0f},
                      ui::MouseButton::Left);
  EXPECT_TRUE(win.d().pane_state().drop_hint);
  win.w->mouse_move(centre(row), ui::MouseButton::Left);
  win.w->mouse_up(centre(row));
  win.t->run_until_idle();
  win.w->find("desktop");
  EXPECT_FALSE(win.d().pane_state().drop_hint);
  EXPECT_EQ(*win.board(project_), before);

  // Carried out of the window, the drag takes its hint along.
  win.w->mouse_down(centre(row));
  for (int i = 1; i <= 8; ++i)
    win.w->mouse_move({row.x + (centre(pane).x - row.x) * i / 8.0f, centre(pane).y},
                      ui::MouseButton::Left);
  ASSERT_TRUE(win.d().pane_state().drop_hint);
  win.w->mouse_move({1100 + 40, centre(pane).y}, ui::MouseButton::Left);
  win.t->run_until_idle();
  win.w->find("desktop");
  EXPECT_FALSE(win.d().pane_state().drop_hint);
  win.w->mouse_up({1100 + 40, centre(pane).y});
  win.t->run_until_idle();
  EXPECT_EQ(*win.board(project_), before);

  // A session stopped and run again (here from the command line) keeps
  // its pane: the pane follows it to its new launch.
  const std::string session_id = stopped(win, b);
  ASSERT_FALSE(session_id.empty()) << "not listed ended";
  EXPECT_TRUE(win.board(project_)->contains(b));
  json::Object restore;
  restore.set("caller_id", json::Value("e2e"));
  restore.set("request_id", json::Value("restore-1"));
  restore.set("session_id", json::Value(session_id));
  restore.set("expected_launch_id", json::Value(b));
  ASSERT_TRUE(rpc("session.restore", std::move(restore)));
  ASSERT_TRUE(win.until([&] {
    const auto* board = win.board(project_);
    return board && board->len() == 3 && !board->contains(b);
  }));
  std::string relaunched;
  for (const auto& launch : win.board(project_)->collect())
    if (launch != a && launch != c) relaunched = launch;
  ASSERT_FALSE(relaunched.empty());
  ASSERT_TRUE(win.until([&] { return win.prompt(relaunched); }));
}

TEST_F(PaneArea, ASplitFromThePaletteStartsANewShellBelowAndTheCloseKeyClosesIt) {
  const auto first = open_shell(project_);
  ASSERT_FALSE(first.empty());
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.w->find(sidebar::row_id(first)); }))
      << win.d().status();
  win.command(commands::SelectSession{first});
  ASSERT_TRUE(win.until([&] { return win.prompt(first); }));

  // "向下分屏…" asks what to start in this project; a plain shell row
  // starts one, which opens below the first.
  win.w->press("cmd-k");
  win.w->type("向下分屏");
  ASSERT_EQ(palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), win.d()).at(0).title,
            "向下分屏…");
  win.w->press("enter");
  ASSERT_TRUE(win.d().palette_state().open);
  ASSERT_EQ(win.d().palette_state().mode, palette::PaletteMode::Agents);
  auto rows = palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), win.d());
  std::size_t shell = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].section == "终端与命令") {
      shell = i;
      break;
    }
  ASSERT_LT(shell, rows.size());
  for (std::size_t i = 0; i < shell; ++i) win.w->press("down");
  win.w->press("enter");
  ASSERT_TRUE(win.until([&] {
    const auto* board = win.board(project_);
    return board && board->len() == 2;
  })) << win.d().status();
  const auto* board = win.board(project_);
  ASSERT_TRUE(board->root.as_split());
  EXPECT_EQ(board->root.as_split()->axis, panes::Axis::Column);
  const auto opened = board->collect().back();
  EXPECT_NE(opened, first);
  EXPECT_EQ(win.d().selected_launch(), opened);
  ASSERT_TRUE(win.until([&] { return win.prompt(first) && win.prompt(opened); }));
  auto top = win.w->get("pane-" + first).bounds;
  auto bottom = win.w->get("pane-" + opened).bounds;
  EXPECT_LT(top.y + top.height, bottom.y);

  // The new shell has the keyboard.
  win.w->type("echo n$((3*3))");
  win.w->press("enter");
  ASSERT_TRUE(win.until([&] { return win.screen(opened).find("n9") != std::string::npos; }))
      << win.screen(opened);

  // The close key closes the focused pane; its session keeps running.
  win.w->press("cmd-w");
  ASSERT_TRUE(win.until([&] { return win.board(project_) == nullptr; }));
  EXPECT_FALSE(win.w->find("pane-" + opened));
  EXPECT_TRUE(running(opened));
}

// A context click on a terminal's link offers it first: "打开链接" hands
// an http link to the desktop's opener (a stand-in on the PATH) as one
// argument, "复制链接" copies it; another scheme is opened only after the
// user agreed. The menu's last entry widens the terminal: both side panels
// give their room to the panes until it is chosen again.
TEST_F(PaneArea, ATerminalsMenuOffersItsLinkAndWidensTheTerminal) {
  const auto bin = root_ / "bin";
  fs::create_directories(bin);
  const auto opened = root_ / "opened";
  {
    std::ofstream out(bin / "xdg-open");
    out << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << opened.string() << ".part'\nmv '"
        << opened.string() << ".part' '" << opened.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all, fs::perm_options::replace);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  struct RestorePath {
    std::string path;
    ~RestorePath() { ::setenv("PATH", path.c_str(), 1); }
  } restore{old_path};

  const auto launch = open_shell(project_);
  ASSERT_FALSE(launch.empty());
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.w->find(sidebar::row_id(launch)); }))
      << win.d().status();
  win.command(commands::SelectSession{launch});
  ASSERT_TRUE(win.until([&] { return win.prompt(launch); })) << win.screen(launch);
  win.w->type("printf 'at https://example.com/a?b=1\\n'");
  win.w->press("enter");
  const auto row_of = [&](const std::string& needle) {
    const std::string text = win.screen(launch);
    std::size_t at = 0;
    for (int row = 0; at <= text.size(); ++row) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const auto line = text.substr(at, end - at);
      if (line.starts_with(needle)) return row;
      at = end + 1;
    }
    return -1;
  };
  ASSERT_TRUE(win.until([&] { return row_of("at https://") >= 0; })) << win.screen(launch);
  const auto cell = [&](int col, int row) {
    const terminal::Grid& g = *win.d().terminals().view(launch)->read().grid();
    return ui::Point{g.origin.x + (float(col) + 0.5f) * g.cell.width,
                     g.origin.y + (float(row) + 0.5f) * g.cell.height};
  };
  // The entries' labels; the find entry's key label (as bound) is left off.
  const auto menu_labels = [&] {
    std::vector<std::string> out;
    const std::string find = "在终端中查找…";
    for (std::int64_t i = 0; i < 20; ++i)
      if (auto item = win.w->find(ui::ElementId("menu", i)))
        out.push_back(item->text.starts_with(find) ? find : item->text);
    return out;
  };
  const auto choose = [&](const std::string& label) {
    for (std::int64_t i = 0; i < 20; ++i)
      if (auto item = win.w->find(ui::ElementId("menu", i)); item && item->text == label) {
        win.w->click(item->id);
        return true;
      }
    return false;
  };
  const int row = row_of("at https://");

  // On the http link: open and copy come first.
  win.w->click(cell(6, row), ui::MouseButton::Right);
  ASSERT_TRUE(win.w->find("context-menu"));
  EXPECT_EQ(menu_labels(), (std::vector<std::string>{"打开链接", "复制链接", "粘贴", "插入图片…",
                                                     "在终端中查找…", "宽屏看终端"}));
  ASSERT_TRUE(choose("复制链接"));
  EXPECT_EQ(win.t->read_from_clipboard().value_or(""), "https://example.com/a?b=1");
  win.w->click(cell(6, row), ui::MouseButton::Right);
  ASSERT_TRUE(choose("打开链接"));
  ASSERT_TRUE(win.until([&] { return fs::exists(opened); }));
  {
    std::ifstream in(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1|https://example.com/a?b=1");
  }
  fs::remove(opened);

  // Another scheme (from elsewhere than program output, which offers only
  // these) asks first; declining opens nothing, agreeing opens it.
  for (const std::size_t answer : {0u, 1u}) {
    const auto asked = win.t->scripted_dialogs()->prompts().size();
    win.command(commands::OpenUrl{"ssh://example.com/x"});
    ASSERT_TRUE(win.until([&] { return win.t->scripted_dialogs()->prompts().size() > asked; }));
    EXPECT_EQ(win.t->scripted_dialogs()->prompts().back().message,
              "要用系统默认程序打开这个链接吗？");
    ASSERT_TRUE(win.t->scripted_dialogs()->answer_open(answer));
    if (answer == 0) {
      win.t->run_until_idle();
      EXPECT_FALSE(fs::exists(opened));
    }
  }
  ASSERT_TRUE(win.until([&] { return fs::exists(opened); }));
  {
    std::ifstream in(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1|ssh://example.com/x");
  }
  // What may not be opened at all is refused in words.
  win.command(commands::OpenUrl{"file:///etc/passwd"});
  EXPECT_EQ(win.d().status(), "这个链接不能打开。");

  // Off the links: no link entries; the wide entry hides both side panels.
  ASSERT_TRUE(win.w->find("sidebar"));
  win.w->click(cell(2, row + 2), ui::MouseButton::Right);
  EXPECT_EQ(menu_labels(),
            (std::vector<std::string>{"粘贴", "插入图片…", "在终端中查找…", "宽屏看终端"}));
  const auto narrow = win.w->get("pane-area").bounds.width;
  ASSERT_TRUE(choose("宽屏看终端"));
  ASSERT_TRUE(win.until([&] { return win.d().terminal_wide() && !win.w->find("sidebar"); }));
  EXPECT_GT(win.w->get("pane-area").bounds.width, narrow);
  win.w->click(cell(2, row + 2), ui::MouseButton::Right);
  EXPECT_EQ(menu_labels().back(), "退出终端宽屏");
  ASSERT_TRUE(choose("退出终端宽屏"));
  ASSERT_TRUE(win.until([&] { return !win.d().terminal_wide() && win.w->find("sidebar"); }));
}

TEST_F(PaneArea, ADamagedLayoutFileShowsTheSelectedSessionAlone) {
  const auto first = open_shell(project_);
  const auto second = open_shell(project_);
  ASSERT_FALSE(first.empty() || second.empty());
  // A hand-edited file: the board's second child is of an unknown kind.
  const std::string board = R"({"root":{"kind":"split","axis":"row","ratio":0.5,)"
                            R"("first":{"kind":"leaf","launch":")" +
                            first + R"("},"second":{"kind":"grid"}},"focus":")" + first + R"("})";
  std::ofstream(data_dir_ / "desktop-view.json")
      << R"({"cwd":")" << project_.string() << R"(","launch_id":")" << first << R"(","layouts":{")"
      << project_.string() << R"(":)" << board << "}}";
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  EXPECT_FALSE(win.board(project_));
  EXPECT_EQ(win.d().selected_launch(), first);
  ASSERT_TRUE(win.until([&] { return win.prompt(first); }));
  EXPECT_TRUE(win.w->find("pane-" + first));
  EXPECT_FALSE(win.w->find("pane-" + second));
}

// The panel a place showed and the session last shown in each project are
// kept by the window's view and come back with the next window, which
// keeps them in its own saves.
TEST_F(PaneArea, TheRightPanelAndTheLastSessionComeBackAfterARestart) {
  std::string first_id, second_id;
  const auto first = open_in(project_, {"/bin/sh"}, &first_id);
  const auto second = open_in(project_, {"/bin/sh"}, &second_id);
  ASSERT_FALSE(first.empty() || second.empty() || second_id.empty());
  const std::string slot = "workspace:" + project_.string();
  const auto saved = [&] { return options::read_view_state(view_file()); };
  const auto last_of = [&](const options::ViewState& state) {
    const auto* id = state.last_session_by_project.find(project_.string());
    return id ? *id : std::string();
  };
  {
    PaneWindow win(data_dir_, project_, core_);
    ASSERT_TRUE(win.until([&] {
      return win.d().synced() && win.w->find(sidebar::row_id(first)) &&
             win.w->find(sidebar::row_id(second));
    })) << win.d().status();
    win.command(commands::SelectSession{first});
    win.command(commands::SelectSession{second});
    ASSERT_TRUE(win.until([&] { return win.d().selected_launch() == second; }));
    win.command(commands::ToggleFiles{});
    ASSERT_TRUE(win.until(
        [&] { return win.d().right_panel().read().current() == panes::RightPanel::Files; }));
  }
  auto state = saved();
  ASSERT_TRUE(state) << state.error();
  ASSERT_TRUE(state->right_panels.find(slot)) << view_file();
  EXPECT_EQ(*state->right_panels.find(slot), options::RightPanel::Files);
  EXPECT_EQ(last_of(*state), second_id) << view_file();

  {
    PaneWindow win(data_dir_, project_, core_);
    ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
    const auto* panel = win.d().right_panel().read().remembered().find(slot);
    ASSERT_TRUE(panel);
    EXPECT_EQ(*panel, panes::RightPanel::Files);
    // Any later save writes what this window holds, not what it read.
    win.command(commands::ToggleSidebar{});
    ASSERT_TRUE(win.until([&] {
      auto now = saved();
      return now && now->sidebar_hidden;
    })) << view_file();
  }
  state = saved();
  ASSERT_TRUE(state) << state.error();
  EXPECT_TRUE(state->right_panels.find(slot)) << view_file();
  EXPECT_EQ(last_of(*state), second_id) << view_file();
}

TEST_F(PaneArea, TheWallShowsTwoProjectsSessions) {
  const auto here = open_shell(project_);
  const auto there = open_shell(other_);
  ASSERT_FALSE(here.empty() || there.empty());
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] {
    return win.d().synced() && win.w->find(sidebar::row_id(here)) &&
           win.w->find(sidebar::project_row_id(other_.string()));
  })) << win.d().status();
  win.command(commands::SelectSession{here});
  ASSERT_TRUE(win.until([&] { return win.prompt(here); }));
  // The session column lists the project in view: browsing one shows its rows.
  const auto browse = [&](const fs::path& project, const std::string& row) {
    win.w->click(sidebar::project_row_id(project.string()), ui::MouseButton::Left,
                 ui::Modifiers{.alt = true});
    return win.until([&] { return win.w->find(sidebar::row_id(row)).has_value(); });
  };

  // A session of another project cannot join this project's split.
  ASSERT_TRUE(browse(other_, there));
  win.drag_row_to(there, "pane-" + here, 0.9f, 0.5f);
  win.t->run_until_idle();
  EXPECT_FALSE(win.board(project_));
  EXPECT_NE(win.d().status().find("多项目分屏"), std::string::npos) << win.d().status();

  // The wall opens empty; a session dropped on it is its first pane, and
  // the other project's session dropped beside it the second.
  win.w->press("cmd-shift-g");
  ASSERT_TRUE(win.d().pane_state().boards.wall_open);
  ASSERT_TRUE(win.w->find("empty-wall-drop"));
  ASSERT_TRUE(browse(project_, here));
  win.drag_row_to(here, "empty-wall-drop", 0.5f, 0.5f);
  ASSERT_TRUE(win.until([&] { return win.d().pane_state().boards.wall.has_value(); }));
  EXPECT_FALSE(win.d().pane_state().empty_wall_mark);
  ASSERT_TRUE(win.until([&] { return win.w->find("pane-" + here).has_value(); }));
  ASSERT_TRUE(browse(other_, there));
  win.drag_row_to(there, "pane-" + here, 0.9f, 0.5f);
  ASSERT_TRUE(win.until([&] {
    const auto& wall = win.d().pane_state().boards.wall;
    return wall && wall->len() == 2;
  }));
  ASSERT_TRUE(win.until([&] { return win.prompt(here) && win.prompt(there); }))
      << win.screen(here) << " / " << win.screen(there);
  auto left = win.w->get("pane-" + here).bounds;
  auto right = win.w->get("pane-" + there).bounds;
  EXPECT_LT(left.x + left.width, right.x);
  // On the wall each bar names its project.
  EXPECT_TRUE(win.w->find("pane-bar-" + there));
  // The wall's button counts the panes the wall shows.
  EXPECT_EQ(win.w->get("tool-wall-badge").text, "2");

  // Adding a session the shown wall already holds selects and flashes its
  // pane instead of adding it twice; the flash goes out after 900 ms.
  win.command(commands::SelectSession{there});
  win.command(commands::WallAdd{here});
  EXPECT_EQ(win.d().selected_launch(), here);
  EXPECT_EQ(win.d().pane_state().flash, here);
  EXPECT_EQ(win.d().pane_state().boards.wall->len(), 2u);
  win.t->advance(ui::Millis(800));
  EXPECT_EQ(win.d().pane_state().flash, here);
  win.t->advance(ui::Millis(150));
  EXPECT_EQ(win.d().pane_state().flash, std::nullopt);

  // The wall's key again leaves it; the project's own pane is back.
  win.w->press("cmd-shift-g");
  EXPECT_FALSE(win.d().pane_state().boards.wall_open);
  EXPECT_TRUE(win.w->find("pane-" + here));
  EXPECT_FALSE(win.w->find("pane-" + there));

  // An ended session keeps its pane and is counted; archived, it leaves
  // the wall, and the button's count with it.
  const std::string session_id = stopped(win, there);
  ASSERT_FALSE(session_id.empty()) << "not listed ended";
  EXPECT_EQ(win.w->get("tool-wall-badge").text, "2");
  json::Object archive;
  archive.set("caller_id", json::Value("e2e"));
  archive.set("request_id", json::Value("archive-wall-1"));
  archive.set("session_id", json::Value(session_id));
  archive.set("expected_launch_id", json::Value(there));
  ASSERT_TRUE(rpc("session.archive", std::move(archive)));
  ASSERT_TRUE(win.until([&] {
    const auto badge = win.w->find("tool-wall-badge");
    return badge && badge->text == "1";
  })) << win.w->get("tool-wall-badge").text
      << " for a wall of " << win.d().pane_state().boards.wall->len();
  win.w->press("cmd-shift-g");
  ASSERT_TRUE(win.until([&] { return win.w->find("pane-" + here).has_value(); }));
  EXPECT_FALSE(win.w->find("pane-" + there));
}

// A session chosen while the panes show a split it is one pane of flashes
// that pane, so the eye finds which one it is; a zoomed split shows one
// pane only, and a run outside the split has no pane to flash.
TEST_F(PaneArea, ChoosingASessionOfTheSplitShownFlashesItsPane) {
  const auto first = open_shell(project_);
  const auto second = open_shell(project_);
  const auto outside = open_shell(project_);
  ASSERT_FALSE(first.empty() || second.empty() || outside.empty());
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] {
    return win.d().synced() && win.w->find(sidebar::row_id(first)) &&
           win.w->find(sidebar::row_id(second)) && win.w->find(sidebar::row_id(outside));
  })) << win.d().status();
  win.command(commands::SelectSession{first});
  win.command(commands::SplitWith{second, false});
  ASSERT_TRUE(win.until([&] { return win.board(project_) && win.board(project_)->len() == 2; }))
      << win.d().status();
  struct Case {
    const char* name;
    bool zoomed;
    std::string chosen;
    bool flashes;
  };
  // The run outside the split comes last: choosing it leaves the split.
  const Case cases[] = {
      {"the other pane", false, first, true},
      {"the selected pane", false, first, true},
      {"a pane of the zoomed split", true, second, false},
      {"a run outside the split", false, outside, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.zoomed != win.board(project_)->zoomed) win.command(commands::ZoomPane{});
    ASSERT_EQ(win.board(project_)->zoomed, c.zoomed);
    win.command(commands::SelectSession{c.chosen});
    EXPECT_EQ(win.d().selected_launch(), c.chosen);
    EXPECT_EQ(win.d().pane_state().flash, c.flashes ? std::optional(c.chosen) : std::nullopt);
    win.t->advance(ui::Millis(panes::flash_ms));
    EXPECT_EQ(win.d().pane_state().flash, std::nullopt);
  }
}

// The empty wall offers to tile the runs the activity board puts first
// (idle shells are none of them) and to pick from the whole board.
// Choosing a project leaves the wall, also when the session it last showed
// is one of the wall's panes, and when it has no session at all.
TEST_F(PaneArea, ChoosingAProjectLeavesTheWall) {
  const auto here = open_shell(project_);
  const auto there = open_shell(other_);
  ASSERT_FALSE(here.empty() || there.empty());
  const auto empty = root_ / "empty";
  fs::create_directories(empty);
  json::Object add;
  add.set("caller_id", json::Value("e2e"));
  add.set("request_id", json::Value("add-empty"));
  add.set("cwd", json::Value(empty.string()));
  ASSERT_TRUE(rpc("workspace.upsert", std::move(add)));
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] {
    return win.d().synced() && win.w->find(sidebar::project_row_id(empty.string())) &&
           selection::find_launch(win.d().data().sessions, here) &&
           selection::find_launch(win.d().data().sessions, there);
  })) << win.d().status();
  win.command(commands::SelectSession{there});
  win.command(commands::SelectSession{here});
  ASSERT_EQ(win.d().selected_launch(), here);
  win.command(commands::WallAdd{here});
  win.command(commands::WallAdd{there});
  ASSERT_TRUE(win.until([&] {
    const auto& wall = win.d().pane_state().boards.wall;
    return wall && wall->len() == 2;
  }));
  for (const auto& folder : {other_, empty}) {
    SCOPED_TRACE(folder.string());
    win.w->press("cmd-shift-g");
    ASSERT_TRUE(win.d().pane_state().boards.wall_open);
    win.command(commands::SelectProject{folder.string()});
    EXPECT_FALSE(win.d().pane_state().boards.wall_open);
    EXPECT_EQ(win.d().options().cwd, folder);
    if (win.d().pane_state().boards.wall_open) win.w->press("cmd-shift-g");
  }
}

TEST_F(PaneArea, TheEmptyWallPicksFromTheActivityBoard) {
  const auto here = open_shell(project_);
  ASSERT_FALSE(here.empty());
  PaneWindow win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.w->find(sidebar::row_id(here)); }))
      << win.d().status();
  win.command(commands::SelectSession{here});
  ASSERT_TRUE(win.until([&] { return win.prompt(here); }));
  win.w->press("cmd-shift-g");
  ASSERT_TRUE(win.until([&] { return win.w->find("empty-wall-activity").has_value(); }));
  EXPECT_FALSE(win.w->find("empty-wall-open-active"));
  EXPECT_EQ(win.w->get("empty-wall-add-current").text, "把当前会话放进来");
  EXPECT_FALSE(win.d().activity().board().open);
  win.w->click(ui::ElementId("empty-wall-activity"));
  EXPECT_TRUE(win.until([&] { return win.d().activity().board().open; }));
}

}  // namespace
}  // namespace tarv::app
