// The desktop window against a real service, offscreen: the window starts
// the service through the bridge; sessions opened beforehand from the
// service's command line appear in its sidebar with their status and a
// session stopped meanwhile changes its row; a stand-in agent's hook events,
// run from inside its session, change its row's status text and dot; a
// shell opened from the palette is selected and listed; a service killed
// with SIGKILL is found again; closing the window leaves the service and
// its sessions running; a folder's older sessions load page by page from
// its sidebar row; coming back to the window clears a folder-permission
// status once the service can read the folder and checks the agents'
// readiness again; picked files are pasted into a running terminal; an
// open terminal follows the system's light or dark setting; restarting
// the service keeps or stops the running sessions; the numbered jump keys,
// stepping and the show/hide key act on the rows drawn; pin, stash and
// remind later run from a row's menu, which its more button also opens;
// rows are picked with the primary and shift modifiers and hidden
// together, and renamed on a double click; the sidebar's edge is dragged
// and its width kept by the service; a finished turn
// waits on the activity board and shows as an in-app notice whose click
// opens the run, which the service then records as read.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "activity/notification_settings.hpp"
#include "desktop_window.hpp"
#include "navigation/selection.hpp"
#include "processes_in.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "shell/quit_guard.hpp"
#include "shell/readiness.hpp"
#include "shell/theme.hpp"
#include "shell/window_commands.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/notice.hpp"
#include "tarv/ui/color.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"
#include "wait_until.hpp"
#include "widgets/palette.hpp"

namespace tarv::app {
namespace {

using e2e::processes_in;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using e2e::program_output;

class DesktopAgainstService : public e2e::DesktopTest {
 protected:
  DesktopAgainstService() : DesktopTest("desktop-e2e") {}

  // True when the service lists sessions and none of them runs or starts.
  bool all_listed_ended() {
    auto list = rpc("session.list", {});
    const json::Value* sessions = list ? list->find("sessions") : nullptr;
    if (!sessions || !sessions->is_array() || sessions->as_array().empty()) return false;
    for (const auto& session : sessions->as_array()) {
      const json::Value* phase = session.find("phase");
      if (!phase || !phase->is_string() || phase->as_string() == "running" ||
          phase->as_string() == "starting")
        return false;
    }
    return true;
  }

  // The window as the program opens it on the project folder: with the
  // view saved in the data directory, and asked for a session when
  // `launch_requested` (as started with --cwd).
  e2e::ShownDesktop open_desktop(ui::Size size = {1100, 700}, bool launch_requested = false) {
    auto opts = e2e::ShownDesktop::plain_options(data_dir_, project_, true);
    opts.launch_requested = launch_requested;
    return e2e::ShownDesktop(opts, core_, size);
  }
};

TEST_F(DesktopAgainstService, SessionsOpenedBeforehandAppearWithTheirStatus) {
  auto first = open_shell();
  auto second = open_shell();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  // The window starts with its own bridge; the service is found running.
  auto shown = open_desktop();
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;

  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_EQ(desktop.read().data().sessions.size(), 2u);

  // "{title}，{status}，{process}": plain terminals whose processes run.
  auto running = [&](const std::string& launch) {
    auto row = w.find(sidebar::row_id(launch));
    return row && row->bounds.width > 0 && row->label.find("普通终端") != std::string::npos &&
           row->label.find("进程运行") != std::string::npos;
  };
  ASSERT_TRUE(t->run_until([&] { return running(first) && running(second); },
                           std::chrono::milliseconds(20000)))
      << w.get(sidebar::row_id(first)).label << " / " << w.get(sidebar::row_id(second)).label;
  // Nothing was selected before: the running session of the folder is.
  ASSERT_TRUE(desktop.read().selected_launch());

  // A session stopped from the command line changes its row.
  program_output({core_, "stop", second, "--data-dir", data_dir_.string()});
  ASSERT_TRUE(t->run_until(
      [&] {
        auto row = w.find(sidebar::row_id(second));
        return row && row->label.find("进程运行") == std::string::npos;
      },
      std::chrono::milliseconds(20000)));
  auto stopped = w.find(sidebar::row_id(second));
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->label.find("已停止") != std::string::npos ||
              stopped->label.find("进程已退出") != std::string::npos)
      << stopped->label;
  const char* shot = std::getenv("TARV_DESKTOP_SHOT");
  ASSERT_TRUE(w.screenshot(shot ? std::string(shot) : (root_ / "window.png").string()));
}

// The jump numbers answer the primary modifier held alone: a chord typed
// with it (in the terminal) never brings them up, and they go when the
// window loses the activation with the modifier still down.
TEST_F(DesktopAgainstService, JumpNumbersShowOnlyForTheModifierAloneAndGoWithTheActivation) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  auto shown = open_desktop();
  auto& t = shown.t;
  auto& w = *shown.w;
  ASSERT_TRUE(shown.until([&] {
    return shown.d().synced() && w.find(sidebar::row_id(launch)) &&
           shown.d().selected_launch() == launch;
  })) << shown.d().status();
  const auto number = "session-jump-" + launch;

  // Control goes down for a chord, the chord follows at once: no numbers,
  // however long control then stays down.
  w.hold("control", true);
  w.press("ctrl-u");
  t.advance(ui::Millis(400));
  EXPECT_FALSE(w.find(number));
  w.hold("control", false);

  // Held alone, they show; another window taking the activation hides them.
  w.hold("control", true);
  t.advance(ui::Millis(400));
  ASSERT_TRUE(w.find(number));
  auto other = t.open({200, 100}, [](ui::Window&) -> ui::Element { return ui::div(); });
  other.window().activate();
  ASSERT_TRUE(shown.until([&] { return !w.find(number); }));
  other.window().remove();
}

TEST_F(DesktopAgainstService, TheSidebarKeysJumpStepAndHideOnTheRowsDrawn) {
  std::vector<std::string> launches;
  for (int i = 0; i < 3; ++i) launches.push_back(open_shell());
  for (const auto& l : launches) ASSERT_FALSE(l.empty());
  auto shown = open_desktop();
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(t->run_until(
      [&] {
        for (const auto& l : launches)
          if (!w.find(sidebar::row_id(l))) return false;
        return desktop.read().synced() && desktop.read().selected_launch().has_value();
      },
      std::chrono::milliseconds(20000)))
      << desktop.read().status();
  // The rows as drawn, top to bottom.
  std::vector<std::string> drawn = launches;
  std::sort(drawn.begin(), drawn.end(), [&](const std::string& a, const std::string& b) {
    return w.get(sidebar::row_id(a)).bounds.y < w.get(sidebar::row_id(b)).bounds.y;
  });
  auto selected = [&] { return desktop.read().selected_launch().value_or(""); };

  // The numbers show after the primary modifier is held a moment, one key
  // cap per drawn row, and go when another key joins.
  w.hold("control", true);
  t.advance(ui::Millis(400));
  for (std::size_t i = 0; i < drawn.size(); ++i)
    EXPECT_EQ(w.get("session-jump-" + drawn[i]).text, "Ctrl+" + std::to_string(i + 1));
  w.hold("shift", true);
  EXPECT_FALSE(w.find("session-jump-" + drawn[0]));
  w.hold("shift", false);
  w.hold("control", false);

  w.press("cmd-2");
  EXPECT_EQ(selected(), drawn[1]);
  w.press("cmd-3");
  EXPECT_EQ(selected(), drawn[2]);
  // Past the drawn rows a number does nothing.
  w.press("cmd-4");
  EXPECT_EQ(selected(), drawn[2]);
  // Stepping wraps around both ends.
  w.press("cmd-shift-]");
  EXPECT_EQ(selected(), drawn[0]);
  w.press("cmd-shift-[");
  EXPECT_EQ(selected(), drawn[2]);

  // The sidebar hides and comes back; the choice is kept for the next start.
  // The file is written off the window's thread: read once it is there.
  const auto saved_view = [&] {
    desktop.update([](Desktop& d, ui::Context<Desktop>&) { d.flush_file_writes(); });
    return options::read_view_state_file(data_dir_);
  };
  w.press("cmd-b");
  EXPECT_FALSE(w.find("sidebar"));
  EXPECT_TRUE(saved_view().sidebar_hidden);
  w.press("cmd-b");
  EXPECT_TRUE(w.find("sidebar"));
  EXPECT_FALSE(saved_view().sidebar_hidden);

  // Pinning the last row from its menu moves it to the top.
  auto choose = [&](const std::string& label) {
    for (int i = 0; i < 40; ++i)
      if (auto entry = w.find(ui::ElementId("menu", i)); entry && entry->text == label)
        return w.click(entry->id);
    ADD_FAILURE() << "no menu entry " << label << " in " << w.get("context-menu").text;
  };
  w.click(sidebar::row_id(drawn[2]), ui::MouseButton::Right);
  choose("置顶");
  ASSERT_TRUE(t->run_until(
      [&] {
        return w.get(sidebar::row_id(drawn[2])).bounds.y <
               w.get(sidebar::row_id(drawn[0])).bounds.y;
      },
      std::chrono::milliseconds(20000)));
  // One operation at a time: the next waits for the pin's answer.
  ASSERT_TRUE(
      t->run_until([&] { return !desktop.read().busy(); }, std::chrono::milliseconds(20000)));
  // Stashed away, a row leaves the list and says so; put back, it returns.
  w.click(sidebar::row_id(drawn[1]), ui::MouseButton::Right);
  choose("暂时隐藏（后台继续）");
  ASSERT_TRUE(t->run_until([&] { return !w.find(sidebar::row_id(drawn[1])); },
                           std::chrono::milliseconds(20000)));
  // The service's answer and its change of the list arrive apart.
  EXPECT_TRUE(t->run_until([&] { return desktop.read().status().starts_with("已收起“"); },
                           std::chrono::milliseconds(20000)))
      << desktop.read().status();
  desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.run_command(commands::Organize{drawn[1], 3, 0}, cx);
  });
  ASSERT_TRUE(t->run_until([&] { return w.find(sidebar::row_id(drawn[1])).has_value(); },
                           std::chrono::milliseconds(20000)));
  ASSERT_TRUE(
      t->run_until([&] { return !desktop.read().busy(); }, std::chrono::milliseconds(20000)));
  // Remind later opens its choices where the session menu was; the first
  // hides the row for an hour and names the time.
  const auto row = w.get(sidebar::row_id(drawn[1])).bounds;
  const ui::Point at{row.x + 20, row.y + row.height / 2};
  w.click(at, ui::MouseButton::Right);
  choose("稍后提醒…");
  ASSERT_TRUE(w.find("context-menu"));
  EXPECT_EQ(desktop.read().menu().last_origin(), app::menus::Origin{at});
  EXPECT_TRUE(w.get(ui::ElementId("menu", 0)).text.starts_with("1 小时后（"));
  w.click(ui::ElementId("menu", 0));
  ASSERT_TRUE(t->run_until([&] { return !w.find(sidebar::row_id(drawn[1])); },
                           std::chrono::milliseconds(20000)));
  // The row goes at once; the service's answer says when it comes back.
  EXPECT_TRUE(t->run_until(
      [&] {
        return desktop.read().status().find("提醒；需要你时也会提前回来") != std::string::npos &&
               !desktop.read().busy();
      },
      std::chrono::milliseconds(20000)))
      << desktop.read().status();
  desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.run_command(commands::Organize{drawn[1], 3, 0}, cx);
  });
  ASSERT_TRUE(t->run_until([&] { return w.find(sidebar::row_id(drawn[1])).has_value(); },
                           std::chrono::milliseconds(20000)));
  // Stashed until a moment from now, it comes back by itself when the
  // reminder falls due.
  const auto* record = selection::find_launch(desktop.read().data().sessions, drawn[1]);
  ASSERT_TRUE(record);
  protocol::OrganizeParams soon;
  soon.session_id = record->session_id;
  soon.stash = protocol::StashChange::set(protocol::Fold{status::now_ms() + 1500});
  desktop.update(
      [&](Desktop& d, ui::Context<Desktop>& cx) { d.marks().send(d, soon, std::nullopt, cx); });
  ASSERT_TRUE(t->run_until([&] { return !w.find(sidebar::row_id(drawn[1])); },
                           std::chrono::milliseconds(20000)));
  ASSERT_TRUE(t->run_until(
      [&] {
        t.advance(ui::Millis(100));
        return w.find(sidebar::row_id(drawn[1])).has_value();
      },
      std::chrono::milliseconds(20000)));
}

TEST_F(DesktopAgainstService, RowsOfferTheirMenuPickSeveralAndRenameOnDoubleClick) {
  std::vector<std::string> launches;
  for (int i = 0; i < 3; ++i) launches.push_back(open_shell());
  for (const auto& l : launches) ASSERT_FALSE(l.empty());
  auto shown = open_desktop();
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(t->run_until(
      [&] {
        for (const auto& l : launches)
          if (!w.find(sidebar::row_id(l))) return false;
        return desktop.read().synced() && desktop.read().selected_launch().has_value();
      },
      std::chrono::milliseconds(20000)))
      << desktop.read().status();
  std::vector<std::string> drawn = launches;
  std::sort(drawn.begin(), drawn.end(), [&](const std::string& a, const std::string& b) {
    return w.get(sidebar::row_id(a)).bounds.y < w.get(sidebar::row_id(b)).bounds.y;
  });
  auto selected = [&] { return desktop.read().selected_launch().value_or(""); };
  auto session_of = [&](const std::string& launch) {
    return selection::find_launch(desktop.read().data().sessions, launch)->session_id;
  };
  // Clicks on one row far enough apart in time count once each.
  auto pause = [&] { t.advance(ui::Millis(1000)); };

  // Hovering a row trades its time for the more button, which opens the
  // session's menu without selecting the row.
  w.click(sidebar::row_id(drawn[0]));
  pause();
  ASSERT_EQ(selected(), drawn[0]);
  const ui::ElementId time("session-time-" + drawn[1]);
  EXPECT_EQ(w.get(time).opacity, 1);
  w.hover(sidebar::row_id(drawn[1]));
  EXPECT_EQ(w.get(time).opacity, 0);
  w.click(sidebar::more_id(drawn[1]));
  ASSERT_TRUE(w.find("context-menu"));
  EXPECT_NE(w.get("context-menu").text.find("稍后提醒…"), std::string::npos);
  EXPECT_EQ(selected(), drawn[0]);
  w.press("escape");
  EXPECT_FALSE(w.find("context-menu").has_value());
  pause();

  // A double click selects, then opens the rename editor.
  w.click(sidebar::row_id(drawn[2]));
  w.click(sidebar::row_id(drawn[2]));
  EXPECT_EQ(selected(), drawn[2]);
  EXPECT_EQ(desktop.read().rename_editor().session(), session_of(drawn[2]));
  desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
    d.rename_editor().cancel(Desktop::rename_host(), d, cx);
  });
  pause();

  // The primary modifier adds a row to the picks (with the selected one),
  // shift extends them over the drawn rows; neither changes the selection.
  w.click(sidebar::row_id(drawn[1]));
  pause();
  w.click(sidebar::row_id(drawn[2]), ui::MouseButton::Left, {.control = true});
  EXPECT_EQ(desktop.read().batches().picks().launches,
            (std::vector<std::string>{drawn[1], drawn[2]}));
  w.click(sidebar::row_id(drawn[0]), ui::MouseButton::Left, {.shift = true});
  EXPECT_EQ(desktop.read().batches().picks().launches, drawn);
  EXPECT_EQ(selected(), drawn[1]);
  EXPECT_EQ(desktop.read().rename_editor().session(), std::nullopt);
  // Picked rows are filled like the selected one.
  EXPECT_EQ(w.get(sidebar::row_id(drawn[0])).background,
            w.get(sidebar::row_id(drawn[1])).background);

  // The menu of a picked row acts on every pick.
  w.click(sidebar::row_id(drawn[0]), ui::MouseButton::Right);
  ASSERT_TRUE(w.find("context-menu"));
  EXPECT_EQ(w.get(ui::ElementId("menu", 0)).text, "归档 3 个会话（保留记录）");
  EXPECT_EQ(w.get(ui::ElementId("menu", 1)).text, "暂时隐藏 3 个（后台继续）");
  w.click(ui::ElementId("menu", 1));
  EXPECT_TRUE(desktop.read().batches().picks().launches.empty());
  ASSERT_TRUE(t->run_until(
      [&] {
        for (const auto& l : launches)
          if (w.find(sidebar::row_id(l))) return false;
        return desktop.read().status() == "已收起 3 个会话，需要你时会回到列表";
      },
      std::chrono::milliseconds(20000)))
      << desktop.read().status();
}

// Opening a session the user stashed or marked unread by hand takes both
// back: the service records it as listed and not unread once it is shown.
TEST_F(DesktopAgainstService, OpeningAStashedOrHandMarkedSessionTakesBothBack) {
  std::string session_id;
  const auto kept = open_shell();
  const auto launch = open_in(project_, {"/bin/sh"}, &session_id);
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(launch.empty());
  auto shown = open_desktop();
  const auto record = [&]() -> const protocol::Session* {
    return selection::find_launch(shown.d().data().sessions, launch);
  };
  ASSERT_TRUE(shown.until([&] { return shown.d().synced() && record(); })) << shown.d().status();
  shown.command(commands::SelectSession{kept});
  ASSERT_EQ(shown.d().selected_launch(), kept);
  // Marked unread and stashed while another run is shown.
  json::Object organize;
  organize.set("caller_id", json::Value("e2e"));
  organize.set("request_id", json::Value("organize-1"));
  organize.set("session_id", json::Value(session_id));
  organize.set("marked_unread", json::Value(true));
  organize.set("stash", json::Value(json::Object{}));
  ASSERT_TRUE(rpc("session.organize", std::move(organize)));
  ASSERT_TRUE(shown.until([&] {
    return record() && record()->details.marked_unread && record()->details.stashed;
  })) << shown.d().status();
  // Chosen from the palette, as a stashed session is reached.
  shown.command(commands::SelectSession{launch});
  ASSERT_EQ(shown.d().selected_launch(), launch);
  ASSERT_TRUE(shown.until([&] {
    return record() && !record()->details.marked_unread && !record()->details.stashed;
  })) << shown.d().status();
  EXPECT_TRUE(shown.until([&] { return shown.shown(sidebar::row_id(launch)); }));
}

// A run selected from outside the sidebar (the palette) brings the session
// column back to its project when the user was browsing another one.
TEST_F(DesktopAgainstService, ASelectionFromThePaletteBringsTheSidebarBackToItsProject) {
  const auto other = root_ / "other";
  fs::create_directories(other);
  const auto first = open_shell();
  const auto second = open_shell();
  const auto elsewhere = open_shell(other);
  for (const auto& l : {first, second, elsewhere}) ASSERT_FALSE(l.empty());
  auto shown = open_desktop();
  ASSERT_TRUE(shown.until([&] {
    return shown.d().synced() && shown.shown(sidebar::row_id(first)) &&
           shown.d().selected_launch().has_value();
  })) << shown.d().status();
  shown.command(commands::SelectSession{first});
  shown.command(commands::BrowseProject{other.string()});
  ASSERT_TRUE(shown.until([&] {
    return shown.shown(sidebar::row_id(elsewhere)) && !shown.shown(sidebar::row_id(first));
  }));
  shown.command(commands::SelectSession{second});
  ASSERT_TRUE(shown.until([&] { return shown.shown(sidebar::row_id(second)); }));
  EXPECT_FALSE(shown.shown(sidebar::row_id(elsewhere)));
  // The jump keys act on the rows shown.
  EXPECT_TRUE(shown.shown(sidebar::row_id(first)));
}

// A window started for a session (--cwd) opens one at once, also when the
// list holds others; a session started from the window is selected like
// any other: the pages over the panes close, and Back returns to the run
// shown before.
TEST_F(DesktopAgainstService, ANewSessionIsSelectedLikeAnyOtherAndBackReturns) {
  use_plain_shell();
  const auto listed = open_shell();
  ASSERT_FALSE(listed.empty());
  auto shown = open_desktop({1100, 700}, true);  // as started with --cwd
  std::string before;
  ASSERT_TRUE(shown.until([&] {
    const auto& selected = shown.d().selected_launch();
    if (!shown.d().synced() || !selected || *selected == listed || shown.d().busy()) return false;
    before = *selected;
    return shown.shown(sidebar::row_id(before));
  })) << shown.d().status();
  const auto* opened = selection::find_launch(shown.d().data().sessions, before);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->cwd, project_.string());
  shown.command(commands::ToggleArchived{});
  ASSERT_TRUE(shown.d().archived_sessions().shown());
  shown.command(commands::StartSession{});
  ASSERT_TRUE(shown.until([&] {
    const auto& selected = shown.d().selected_launch();
    return selected && *selected != before && shown.shown(sidebar::row_id(*selected));
  })) << shown.d().status();
  EXPECT_FALSE(shown.d().archived_sessions().shown());
  shown.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) { d.revisit(false, cx); });
  EXPECT_EQ(shown.d().selected_launch(), before);
}

// The activity board stands in the sidebar's column at the width the user
// dragged it to, not at a width of its own.
TEST_F(DesktopAgainstService, TheActivityBoardKeepsTheSidebarsDraggedWidth) {
  auto shown = open_desktop();
  auto& w = *shown.w;
  ASSERT_TRUE(shown.until([&] { return shown.d().synced() && w.find("sidebar-handle"); }))
      << shown.d().status();
  const auto handle = w.get("sidebar-handle").bounds;
  const ui::Point from{handle.x + handle.width / 2, handle.y + handle.height / 2};
  const float left = w.get("sidebar").bounds.x;
  w.mouse_move(from);
  w.mouse_down(from);
  w.mouse_move({left + 340, from.y}, ui::MouseButton::Left);
  w.mouse_up({left + 340, from.y});
  ASSERT_EQ(w.get("sidebar").bounds.width, 340);
  shown.command(commands::ToggleActivity{});
  ASSERT_TRUE(shown.until([&] { return shown.shown("activity-sidebar"); }));
  EXPECT_EQ(w.get("activity-sidebar").bounds.width, 340);
  shown.command(commands::ToggleActivity{});
  ASSERT_TRUE(shown.until([&] { return shown.shown("sidebar"); }));
  EXPECT_EQ(w.get("sidebar").bounds.width, 340);
}

// The sidebar's edge is a 6 px track between the sidebar and the main
// column, held through a 12 px hit area centred on it. A press anywhere in
// the hit area drags the edge: over the sidebar, on the track and over the
// main column's first 3 px, whose own content takes presses too.
TEST_F(DesktopAgainstService, TheSidebarHandleIsSixPixelsWideAndDraggedOnItsWholeWidth) {
  auto shown = open_desktop();
  auto& w = *shown.w;
  ASSERT_TRUE(shown.until([&] { return shown.d().synced() && w.find("sidebar-handle"); }))
      << shown.d().status();
  const auto sidebar = w.get("sidebar").bounds;
  const auto main = w.get("main-column").bounds;
  EXPECT_EQ(main.x - sidebar.right(), 6);
  const auto hit = w.get("sidebar-handle").bounds;
  EXPECT_EQ(hit.width, 12);
  EXPECT_EQ(hit.x, sidebar.right() - 3);
  // Offsets into the hit area: its first pixel, the track's first, its
  // middle, the track's last, then the main column's first pixel and the
  // hit area's last.
  const std::vector<float> presses = {0.5f, 3.5f, 6.f, 8.5f, 9.5f, 11.5f};
  float width = 240;
  for (const float into : presses) {
    const auto at = w.get("sidebar-handle").bounds;
    const ui::Point from{at.x + into, at.y + at.height / 2};
    w.mouse_move(from);
    w.mouse_down(from);
    w.mouse_move({sidebar.x + width, from.y}, ui::MouseButton::Left);
    w.mouse_up({sidebar.x + width, from.y});
    EXPECT_EQ(w.get("sidebar").bounds.width, width) << "pressed " << into << " px in";
    EXPECT_EQ(w.get("sidebar-handle").bounds.x, sidebar.x + width - 3);
    width += 12;
  }
}

// The sidebar's edge follows a drag and the width is kept by the service
// for the next start; a double click on it, or the reset command, brings
// back the default sizes; the layout toggle is saved with the view.
TEST_F(DesktopAgainstService, TheSidebarEdgeIsDraggedAndItsWidthKept) {
  auto service_width = [&]() -> std::optional<double> {
    auto reply = rpc("settings.get", {});
    const json::Value* settings = reply ? reply->find("settings") : nullptr;
    const json::Value* width = settings ? settings->find("sidebar_width") : nullptr;
    if (!width || !width->is_number()) return std::nullopt;
    return width->number_as_f64();
  };
  {
    auto shown = open_desktop();
    auto& t = shown.t;
    auto& desktop = shown.desktop;
    auto& w = *shown.w;
    ASSERT_TRUE(
        t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
        << desktop.read().status();
    ASSERT_TRUE(t->run_until([&] { return service_width().has_value(); },
                             std::chrono::milliseconds(20000)));
    EXPECT_EQ(w.get("sidebar").bounds.width, 256);
    const auto handle = w.get("sidebar-handle").bounds;
    const ui::Point from{handle.x + handle.width / 2, handle.y + handle.height / 2};
    // Past the widest the edge stops at 420; back to 300 it follows.
    w.mouse_move(from);
    w.mouse_down(from);
    w.mouse_move({from.x + 400, from.y}, ui::MouseButton::Left);
    EXPECT_EQ(w.get("sidebar").bounds.width, 420);
    // The sidebar starts after the toolbar: widths are measured from its own edge.
    const float left = w.get("sidebar").bounds.x;
    w.mouse_move({left + 300, from.y}, ui::MouseButton::Left);
    EXPECT_EQ(w.get("sidebar").bounds.width, 300);
    w.mouse_up({left + 300, from.y});
    ASSERT_TRUE(
        t->run_until([&] { return service_width() == 300.0; }, std::chrono::milliseconds(20000)));
  }
  {
    auto shown = open_desktop();
    auto& t = shown.t;
    auto& desktop = shown.desktop;
    auto& w = *shown.w;
    ASSERT_TRUE(t->run_until([&] { return w.get("sidebar").bounds.width == 300; },
                             std::chrono::milliseconds(20000)))
        << w.get("sidebar").bounds.width;
    // A double click on the edge restores the default.
    w.click("sidebar-handle");
    w.click("sidebar-handle");
    EXPECT_EQ(w.get("sidebar").bounds.width, 256);
    ASSERT_TRUE(
        t->run_until([&] { return service_width() == 256.0; }, std::chrono::milliseconds(20000)));
    desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
      d.run_command(commands::ToggleSidebarLayout{}, cx);
    });
    // The file is written off the window's thread: read once it is there.
    const auto saved_view = [&] {
      desktop.update([](Desktop& d, ui::Context<Desktop>&) { d.flush_file_writes(); });
      return options::read_view_state_file(data_dir_);
    };
    EXPECT_EQ(saved_view().sidebar_layout_mode, options::SidebarLayoutMode::Stacked);
    desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
      d.run_command(commands::ResetSidebarSizes{}, cx);
    });
    EXPECT_EQ(desktop.read().status(), "已恢复默认侧栏尺寸");
    const auto view = saved_view();
    EXPECT_EQ(view.sidebar_thread_width, 228);
    EXPECT_EQ(view.sidebar_projects_width, 160);
    EXPECT_EQ(view.sidebar_projects_height, 240);
  }
}

TEST_F(DesktopAgainstService, TheWindowStartsTheServiceAndFollowsNewSessions) {
  auto shown = open_desktop();
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_TRUE(desktop.read().data().sessions.empty());
  EXPECT_FALSE(processes_in("serve", data_dir_).empty());  // started by the window's bridge

  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ASSERT_TRUE(t->run_until([&] { return w.find(sidebar::row_id(launch)).has_value(); },
                           std::chrono::milliseconds(20000)));
  EXPECT_TRUE(desktop.read().synced());
}

// A data directory others may read keeps the service from starting: the
// window says so in Chinese with the command that mends it, offers the
// "重新连接" button its text names, and connects once the folder is
// private again and the button is clicked.
TEST_F(DesktopAgainstService, ADataDirectoryThatIsNotPrivateIsExplainedAndReconnectIsOffered) {
  fs::permissions(data_dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  auto shown = open_desktop();
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  const std::string advice = "chmod 700 '" + data_dir_.string() + "'";
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().status().find(advice) != std::string::npos; },
                   std::chrono::milliseconds(60000)))
      << desktop.read().status();
  EXPECT_NE(desktop.read().status().find("权限 0700"), std::string::npos);
  EXPECT_NE(desktop.read().status().find("“重新连接”"), std::string::npos);
  ASSERT_TRUE(w.find("reconnect"));
  EXPECT_GT(w.get("reconnect").bounds.width, 0);

  fs::permissions(data_dir_, fs::perms::owner_all, fs::perm_options::replace);
  w.click("reconnect");
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_FALSE(w.find("reconnect"));
}

TEST_F(DesktopAgainstService, OlderSessionsOfAFolderLoadFromTheSidebarRow) {
  // More ended sessions than the service hands out per folder at once.
  constexpr std::size_t total = 18;
  for (std::size_t i = 0; i < total; ++i)
    program_output({core_, "open", "--data-dir", data_dir_.string(), "--cwd", project_.string(),
                    "--", "/bin/sh", "-c", "exit 0"});
  // The programs end on their own, and the service hands out only the
  // newest ended sessions of a folder: the window must find them ended, or
  // it loads them all while they still run.
  ASSERT_TRUE(e2e::wait_until([&] { return all_listed_ended(); }, 30s));
  auto shown = open_desktop({1100, 1400});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  const std::string folder = project_.string();
  auto unloaded = [&] { return desktop.read().marks().unloaded(desktop.read(), folder); };
  // Once every session has ended, only the newest of them are loaded.
  ASSERT_TRUE(t->run_until([&] { return desktop.read().synced() && unloaded() > 0; },
                           std::chrono::milliseconds(30000)))
      << desktop.read().status();
  const auto loaded = desktop.read().data().sessions.size();
  EXPECT_EQ(loaded + unloaded(), total);

  // The capped group counts the service's sessions in its more row; showing
  // the rest leaves the row that loads the older ones.
  const ui::ElementId more("group-more-" + folder);
  ASSERT_TRUE(w.find(more));
  EXPECT_EQ(w.get(more).label, "展开其余 " + std::to_string(total - 5) + " 个");
  w.click(more);
  const ui::ElementId load_more("group-load-more-" + folder);
  ASSERT_TRUE(
      t->run_until([&] { return w.find(load_more).has_value(); }, std::chrono::milliseconds(5000)));
  EXPECT_EQ(w.get(load_more).label, "加载更早的 " + std::to_string(unloaded()) + " 个");
  // The lifted cap can be put back; that row comes after the loading one.
  ASSERT_TRUE(w.find(more));
  EXPECT_EQ(w.get(more).label, "收起其余会话");
  EXPECT_GT(w.get(more).bounds.y, w.get(load_more).bounds.y);

  w.click(load_more);
  ASSERT_TRUE(t->run_until([&] { return desktop.read().data().sessions.size() == total; },
                           std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_EQ(unloaded(), 0u);
  EXPECT_FALSE(desktop.read().marks().loading(folder));
  ASSERT_TRUE(t->run_until([&] { return !w.find(load_more).has_value(); },
                           std::chrono::milliseconds(5000)));
  // Folding the group again leaves one row for the rest.
  EXPECT_EQ(w.get(more).label, "收起其余会话");
  w.click(more);
  ASSERT_TRUE(t->run_until([&] { return w.get(more).label.starts_with("展开其余 "); },
                           std::chrono::milliseconds(5000)));
}

TEST_F(DesktopAgainstService, ActivationClearsAFolderPermissionStatusOnceAccessIsGranted) {
  const std::string denied(refusals::message(protocol::Refusal::WorkspacePermissionDenied));
  auto shown = open_desktop({900, 600});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
      << desktop.read().status();
  // Access to the folder was refused earlier; the user fixes it elsewhere.
  desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.set_notice(status::NoticeTone::Warning, denied);
    cx.notify();
  });
  auto other = t.open({200, 200}, [](ui::Window&) { return ui::div(); });
  other.window().activate();
  ASSERT_TRUE(
      t->run_until([&] { return !w.window().is_active(); }, std::chrono::milliseconds(5000)));
  EXPECT_EQ(desktop.read().status(), denied);
  // Coming back asks the service, which can read the folder now.
  w.window().activate();
  EXPECT_TRUE(t->run_until([&] { return desktop.read().status().empty(); },
                           std::chrono::milliseconds(10000)))
      << desktop.read().status();
}

TEST_F(DesktopAgainstService, PickedFilesArePastedIntoTheRunningTerminalAsPaths) {
  auto shown = open_desktop({1000, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
      << desktop.read().status();
  auto insert = [&] {
    w.window().dispatch_action("tarv::InsertImages");
    t->run_until_idle();
  };
  // Nothing running is selected: nothing to paste into.
  insert();
  EXPECT_EQ(desktop.read().status(), "请先打开一个正在运行的会话，再插入图片。");

  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ASSERT_TRUE(t->run_until([&] { return w.find(sidebar::row_id(launch)).has_value(); },
                           std::chrono::milliseconds(20000)));
  w.click(sidebar::row_id(launch));
  ASSERT_TRUE(t->run_until([&] { return desktop.read().terminals().view(launch).has_value(); },
                           std::chrono::milliseconds(20000)));
  auto* dialogs = t->scripted_dialogs();
  ASSERT_NE(dialogs, nullptr);
  dialogs->script_paths(
      std::vector<std::string>{(project_ / "a.PNG").string(), (project_ / "b.jpeg").string()});
  insert();
  ASSERT_FALSE(dialogs->path_prompts().empty());
  EXPECT_EQ(dialogs->path_prompts().back().prompt, "选择要发给 Agent 的图片或文件");
  EXPECT_TRUE(dialogs->path_prompts().back().multiple);
  EXPECT_FALSE(dialogs->path_prompts().back().directories);
  ASSERT_TRUE(t->run_until([&] { return desktop.read().status().starts_with("已粘贴"); },
                           std::chrono::milliseconds(10000)))
      << desktop.read().status();
  EXPECT_EQ(desktop.read().status(), "已粘贴 2 张图片路径，按回车发送。");

  dialogs->script_paths(
      std::vector<std::string>{(project_ / "a.png").string(), (project_ / "notes.txt").string()});
  insert();
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().status() == "已粘贴 2 个文件路径，按回车发送。"; },
                   std::chrono::milliseconds(10000)))
      << desktop.read().status();

  // A cancelled picker says nothing more.
  desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.set_notice(status::NoticeTone::Success, "");
    cx.notify();
  });
  dialogs->script_paths(std::nullopt);
  insert();
  EXPECT_EQ(desktop.read().status(), "");
}

TEST_F(DesktopAgainstService, ARightClickOnATerminalOpensItsMenuAndEscapeClosesIt) {
  auto shown = open_desktop({1000, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
      << desktop.read().status();
  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ASSERT_TRUE(t->run_until([&] { return w.find(sidebar::row_id(launch)).has_value(); },
                           std::chrono::milliseconds(20000)));
  w.click(sidebar::row_id(launch));
  ASSERT_TRUE(t->run_until([&] { return desktop.read().terminals().view(launch).has_value(); },
                           std::chrono::milliseconds(20000)));
  ASSERT_TRUE(t->run_until([&] { return w.find("terminal-" + launch).has_value(); },
                           std::chrono::milliseconds(20000)));
  w.click("terminal-" + launch, ui::MouseButton::Right);
  ASSERT_TRUE(t->run_until([&] { return w.find("context-menu").has_value(); },
                           std::chrono::milliseconds(5000)))
      << desktop.read().status();
  // Nothing is refused any more: the menu is the answer.
  EXPECT_EQ(desktop.read().status().find("终端菜单"), std::string::npos);
  w.press("escape");
  ASSERT_TRUE(t->run_until([&] { return !w.find("context-menu").has_value(); },
                           std::chrono::milliseconds(5000)));
}

TEST_F(DesktopAgainstService, AgentReadinessIsCheckedOnceConnectedAndAgainOnActivation) {
  auto shown = open_desktop({900, 600});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  auto record = [&] { return readiness::get(t.app()); };
  auto settled = [&](std::uint64_t generation) {
    return [&, generation] {
      return record() && !record()->running && record()->generation == generation;
    };
  };
  ASSERT_TRUE(t->run_until(settled(1), std::chrono::milliseconds(30000)))
      << (record() && record()->error ? *record()->error : desktop.read().status());
  // The service's own agent list, worded for the empty workspace; no agent
  // program is on the test's search path.
  ASSERT_FALSE(record()->checks.empty());
  EXPECT_EQ(record()->checks.front().summary(), "未安装");
  EXPECT_FALSE(record()->error);

  auto other = t.open({200, 200}, [](ui::Window&) { return ui::div(); });
  auto away_and_back = [&] {
    other.window().activate();
    ASSERT_TRUE(
        t->run_until([&] { return !w.window().is_active(); }, std::chrono::milliseconds(5000)));
    w.window().activate();
    ASSERT_TRUE(
        t->run_until([&] { return w.window().is_active(); }, std::chrono::milliseconds(5000)));
  };
  // Back within five seconds: the answer is recent enough.
  t.advance(ui::Millis(3000));
  away_and_back();
  EXPECT_FALSE(record()->running);
  // Later, with agents still missing, the window asks again.
  t.advance(ui::Millis(3000));
  away_and_back();
  ASSERT_TRUE(t->run_until(settled(2), std::chrono::milliseconds(30000)));
  // Marked stale (after a reconnection), it asks again at once.
  readiness::mark_stale(t.app());
  away_and_back();
  ASSERT_TRUE(t->run_until(settled(3), std::chrono::milliseconds(30000)));
  EXPECT_FALSE(record()->stale);

  // A real reconnection marks it; the getting-started page on view asks
  // again as soon as the new connection works.
  const auto generation = desktop.read().client()->generation();
  auto services = processes_in("serve", data_dir_);
  ASSERT_EQ(services.size(), 1u);
  ::kill(services[0], SIGKILL);
  ASSERT_TRUE(t->run_until(
      [&] {
        const auto& d = desktop.read();
        return d.client()->generation() != generation && d.synced();
      },
      std::chrono::milliseconds(30000)))
      << desktop.read().status();
  ASSERT_TRUE(t->run_until(settled(4), std::chrono::milliseconds(30000)));
  EXPECT_FALSE(record()->stale);
  EXPECT_FALSE(record()->error);

  // With a session selected the workspace shows no readiness: nothing asked.
  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ASSERT_TRUE(t->run_until([&] { return w.find(sidebar::row_id(launch)).has_value(); },
                           std::chrono::milliseconds(20000)));
  w.click(sidebar::row_id(launch));
  ASSERT_TRUE(t->run_until([&] { return desktop.read().selected_session() != nullptr; },
                           std::chrono::milliseconds(5000)));
  t.advance(ui::Millis(6000));
  readiness::mark_stale(t.app());
  away_and_back();
  t->run_until_idle();
  EXPECT_FALSE(record()->running);
  EXPECT_EQ(record()->generation, 4u);
}

TEST_F(DesktopAgainstService, AnOpenTerminalFollowsTheSystemsLightOrDarkSetting) {
  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  auto shown = open_desktop({1000, 700});
  auto& t = shown.t;
  // A dark desktop before the terminal opens.
  t->set_appearance(ui::Appearance::Dark);
  t->set_global(theme::Display{1, false});
  t->set_global(theme::Active{1, false});
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(t->run_until([&] { return w.find(sidebar::row_id(launch)).has_value(); },
                           std::chrono::milliseconds(20000)));
  w.click(sidebar::row_id(launch));
  ASSERT_TRUE(t->run_until([&] { return desktop.read().terminals().view(launch).has_value(); },
                           std::chrono::milliseconds(20000)));
  // An empty part of the terminal, below the prompt.
  const auto png = (root_ / "shot.png").string();
  auto pixel = [&] {
    t.run_until_idle();
    EXPECT_TRUE(w.screenshot(png));
    return QImage(QString::fromStdString(png)).pixelColor(700, 560).rgb() & 0xFFFFFFu;
  };
  EXPECT_EQ(pixel(), 0x17191Du);
  t->set_appearance(ui::Appearance::Light);
  ASSERT_TRUE(t->run_until([&] { return pixel() == 0xFFFFFFu; }, std::chrono::milliseconds(5000)))
      << std::hex << pixel();
  EXPECT_EQ(t->global<theme::Display>().scheme, 0);
  EXPECT_EQ(w.get("sidebar").background, ui::rgb(theme::LIGHT.panel_fill));
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

TEST_F(DesktopAgainstService, AShellOpenedFromThePaletteIsSelectedAndListed) {
  auto shown = open_desktop({1100, 700}, true);  // as started with --cwd
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  // An empty service and a window started for a session: one is opened.
  ASSERT_TRUE(t->run_until([&] { return desktop.read().data().sessions.size() == 1; },
                           std::chrono::milliseconds(20000)))
      << desktop.read().status();
  const auto first = desktop.read().data().sessions[0].launch_id;
  ASSERT_TRUE(t->run_until(
      [&] { return desktop.read().selected_launch() == first && !desktop.read().busy(); },
      std::chrono::milliseconds(20000)));

  // Ctrl+Shift+T lists what can be started; a plain shell row starts one.
  w.press("cmd-t");
  ASSERT_TRUE(desktop.read().palette_state().open);
  auto rows = palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), desktop.read());
  std::size_t shell = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].section == "终端与命令") {
      shell = i;
      break;
    }
  ASSERT_LT(shell, rows.size());
  for (std::size_t i = 0; i < shell; ++i) w.press("down");
  w.press("enter");
  EXPECT_FALSE(desktop.read().palette_state().open);
  ASSERT_TRUE(t->run_until(
      [&] {
        const auto& d = desktop.read();
        return d.data().sessions.size() == 2 && d.selected_launch() &&
               *d.selected_launch() != first &&
               w.find(sidebar::row_id(*d.selected_launch())).has_value();
      },
      std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_EQ(desktop.read().status(), "启动会话已完成。");
  const auto opened = *desktop.read().selected_launch();

  // The new shell's prompt is painted in the pane, and keys typed into the
  // window reach it (the pane's terminal took the keyboard).
  auto screen = [&] {
    auto view = desktop.read().terminals().view(opened);
    return view && view->read().grid()->vt ? view->read().grid()->vt->screen_text() : std::string();
  };
  ASSERT_TRUE(t->run_until(
      [&] {
        auto text = screen();
        return text.find('$') != std::string::npos || text.find('#') != std::string::npos;
      },
      std::chrono::milliseconds(20000)))
      << screen();
  w.type("echo pal$((6*7))");
  w.press("enter");
  ASSERT_TRUE(t->run_until([&] { return screen().find("pal42") != std::string::npos; },
                           std::chrono::milliseconds(20000)))
      << screen();

  // Renaming from the palette: the same title with spaces around it sends
  // nothing; a new one is sent as typed and comes back in the list.
  auto open_rename = [&] {
    w.press("cmd-k");
    w.type("重命名");
    ASSERT_EQ(
        palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), desktop.read()).at(0).title,
        "重命名会话");
    w.press("enter");
    ASSERT_TRUE(desktop.read().rename_editor().session());
  };
  open_rename();
  const auto before = desktop.read().status();
  w.type(" ");
  w.press("enter");
  EXPECT_FALSE(desktop.read().rename_editor().session());
  EXPECT_FALSE(desktop.read().busy());
  EXPECT_EQ(desktop.read().status(), before);
  open_rename();
  for (int i = 0; i < 8; ++i) w.press("backspace");
  w.type("构建 shell");
  w.press("enter");
  ASSERT_TRUE(t->run_until(
      [&] {
        const auto* s = desktop.read().selected_session();
        return s && s->launch_id == opened && s->details.user_title == "构建 shell";
      },
      std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_NE(w.get(sidebar::row_id(opened)).label.find("构建 shell"), std::string::npos);

  // The rename's receipt, read back by its request id: settled, so the
  // check is no longer offered.
  desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
    operations::ReceiptCheck::check(Desktop::receipt_host(), d, cx);
  });
  ASSERT_TRUE(t->run_until([&] { return desktop.read().status() == "上次重命名会话已完成。"; },
                           std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_FALSE(desktop.read().pipeline().receipt_offered());
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

TEST_F(DesktopAgainstService, AKilledServiceIsFoundAgainAndClosingLeavesSessionsRunning) {
  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  std::uint64_t generation = 0;
  {
    auto shown = open_desktop();
    auto& t = shown.t;
    auto& desktop = shown.desktop;
    auto& w = *shown.w;
    ASSERT_TRUE(
        t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)));
    generation = desktop.read().client()->generation();

    // A child the service is starting shows the service's command line
    // until its own program replaces it: wait for the service alone.
    auto services = processes_in("serve", data_dir_);
    for (int i = 0; i < 250 && services.size() != 1; ++i) {
      std::this_thread::sleep_for(20ms);
      services = processes_in("serve", data_dir_);
    }
    ASSERT_EQ(services.size(), 1u);
    ::kill(services[0], SIGKILL);
    for (int i = 0; i < 100 && ::kill(services[0], 0) == 0; ++i) std::this_thread::sleep_for(20ms);
    // The client's own recovery brings a new connection; the window syncs
    // it again and shows the same session.
    ASSERT_TRUE(t->run_until(
        [&] {
          const auto& d = desktop.read();
          return d.client()->generation() != generation && d.synced();
        },
        std::chrono::milliseconds(30000)))
        << desktop.read().status();
    ASSERT_TRUE(t->run_until([&] { return w.find(sidebar::row_id(launch)).has_value(); },
                             std::chrono::milliseconds(10000)));
    w.window().remove();
    t.run_until_idle();
  }
  // The window is gone; the service and the session are not.
  EXPECT_FALSE(processes_in("serve", data_dir_).empty());
  EXPECT_TRUE(running(launch));
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

// The agent's hook version the service installs hooks for.
constexpr std::string_view hook_revision = "2026-11-16.1";

std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void write_program(const fs::path& path, const std::string& text) {
  const auto part = fs::path(path).concat(".part");
  {
    std::ofstream out(part);
    out << text;
  }
  fs::permissions(part, fs::perms::owner_all);
  fs::rename(part, path);
}

TEST_F(DesktopAgainstService, AnAgentsHookEventChangesItsRowInTheSidebar) {
  // The agent's program where the service's launcher looks for it: first
  // one that only tells its version, so the service can check it.
  const fs::path agent = fs::path(std::getenv("HOME")) / ".local/bin/claude";
  fs::create_directories(agent.parent_path());
  const std::string version =
      "if [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; fi\n";
  write_program(agent, "#!/bin/sh\n" + version);

  // The user turned progress reporting on: the service installs its hooks
  // in the agent's settings, which answer how the agent runs each hook.
  json::Object consent;
  consent.set("caller_id", json::Value("e2e"));
  consent.set("request_id", json::Value("consent-1"));
  consent.set("provider_id", json::Value("claude-code"));
  consent.set("revision", json::Value(std::string(hook_revision)));
  consent.set("enabled", json::Value(true));
  ASSERT_TRUE(rpc("integration.enable", std::move(consent)));
  json::Object which;
  which.set("provider_id", json::Value("claude-code"));
  auto diagnosis = rpc("integration.diagnose", std::move(which));
  ASSERT_TRUE(diagnosis);
  const auto* ready = diagnosis->as_object().find("ready");
  const auto* config = diagnosis->as_object().find("config_path");
  ASSERT_TRUE(ready && ready->is_bool() && ready->as_bool()) << json::to_text(*diagnosis);
  ASSERT_TRUE(config && config->is_string());
  std::ifstream in(config->as_string());
  auto settings = json::parse(std::string((std::istreambuf_iterator<char>(in)), {}));
  ASSERT_TRUE(settings && settings->is_object());
  auto command_of = [&](std::string_view hook) -> std::string {
    const auto* hooks = settings->as_object().find("hooks");
    const auto* groups = hooks && hooks->is_object() ? hooks->as_object().find(hook) : nullptr;
    if (!groups || !groups->is_array() || groups->as_array().empty()) return {};
    const auto* inner = groups->as_array()[0].find("hooks");
    if (!inner || !inner->is_array() || inner->as_array().empty()) return {};
    const auto* command = inner->as_array()[0].find("command");
    return command && command->is_string() ? command->as_string() : std::string();
  };

  // The stand-in agent runs its hooks from inside its session, as the agent
  // does (the service tells the session's events by the calling process),
  // each once the test says so.
  const std::string conversation = "e2e-conversation";
  std::string script = "#!/bin/sh\n" + version;
  auto hook = [&](std::string_view name, std::string payload) {
    const auto command = command_of(name);
    EXPECT_FALSE(command.empty()) << name;
    script +=
        "printf '%s' " + shell_quoted(payload) + " | /bin/sh -c " + shell_quoted(command) + "\n";
  };
  auto wait_for = [&](const std::string& name) {
    script += "while [ ! -e " + shell_quoted((root_ / name).string()) + " ]; do sleep 0.05; done\n";
  };
  hook("SessionStart", R"({"hook_event_name":"SessionStart","session_id":")" + conversation +
                           R"(","source":"startup"})");
  wait_for("prompt");
  hook("UserPromptSubmit", R"({"hook_event_name":"UserPromptSubmit","session_id":")" +
                               conversation + R"(","prompt":"tidy the readme"})");
  wait_for("stop");
  hook("Stop", R"({"hook_event_name":"Stop","session_id":")" + conversation + R"("})");
  script += "exec sleep 600\n";
  write_program(agent, script);

  auto shown = open_desktop();
  auto& t = shown.t;
  t->set_global(theme::Display{1, false});  // dark, as the window starts on a dark desktop
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
      << desktop.read().status();

  // The agent's session opens while the window is showing.
  json::Object open;
  open.set("caller_id", json::Value("e2e"));
  open.set("request_id", json::Value("agent-1"));
  open.set("cwd", json::Value(project_.string()));
  open.set("executable", json::Value("claude"));
  open.set("args",
           json::Value(json::Array{json::Value("--session-id"), json::Value(conversation)}));
  open.set("provider_id", json::Value("claude-code"));
  open.set("integration_revision", json::Value(std::string(hook_revision)));
  auto opened = rpc("session.open", std::move(open));
  ASSERT_TRUE(opened);
  const auto* session = opened->as_object().find("session");
  ASSERT_TRUE(session && session->find("launch_id") && session->find("launch_id")->is_string());
  const std::string launch = session->find("launch_id")->as_string();

  // The row's status as its dot tells it, and as the row's label does.
  auto dot = [&] { return w.get("session-dot-" + launch).label; };
  auto shows = [&](std::string_view status) {
    return t->run_until(
        [&] {
          auto row = w.find(sidebar::row_id(launch));
          return row && row->bounds.width > 0 && dot() == status &&
                 row->label.find(status) != std::string::npos;
        },
        std::chrono::milliseconds(20000));
  };
  // Pixels of the dot drawn in a colour of the window's scheme.
  const auto& colours = theme::palette(t->global<theme::Display>().scheme);
  auto dot_pixels = [&](std::uint32_t rgb) {
    const auto where = w.get("session-dot-" + launch).bounds;
    const auto shot = (root_ / "dot.png").string();
    if (!w.screenshot(shot)) return -1;
    QImage image(QString::fromStdString(shot));
    const float scale = static_cast<float>(image.width()) / 1100.0f;
    int count = 0;
    for (int y = static_cast<int>(where.y * scale); y < (where.y + where.height) * scale; ++y)
      for (int x = static_cast<int>(where.x * scale); x < (where.x + where.width) * scale; ++x) {
        const QRgb p = image.pixel(x, y);
        const int near = std::abs(qRed(p) - static_cast<int>((rgb >> 16) & 0xff)) +
                         std::abs(qGreen(p) - static_cast<int>((rgb >> 8) & 0xff)) +
                         std::abs(qBlue(p) - static_cast<int>(rgb & 0xff));
        count += near < 40;
      }
    return count;
  };
  // Started and checked in by its first hook, the agent has no turn yet.
  ASSERT_TRUE(shows("空闲")) << dot() << " / " << w.get(sidebar::row_id(launch)).label;
  EXPECT_EQ(dot_pixels(colours.working), 0);

  // The user's prompt goes in: the agent works, and the prompt is this
  // run's first turn.
  desktop.update(
      [&](Desktop& d, ui::Context<Desktop>&) { d.note_prompt(launch, "tidy the readme"); });
  std::ofstream(root_ / "prompt").close();
  ASSERT_TRUE(shows("已发送")) << dot() << " / " << w.get(sidebar::row_id(launch)).label;
  ASSERT_EQ(desktop.read().turn_log().turns(launch).size(), 1u);
  ASSERT_TRUE(desktop.read().turn_log().timing(launch));
  EXPECT_FALSE(desktop.read().turn_log().timing(launch)->ended);
  EXPECT_EQ(w.get("session-title-" + launch).text, "tidy the readme");
  EXPECT_GT(dot_pixels(colours.working), 0);

  // The agent stops: its turn is finished.
  std::ofstream(root_ / "stop").close();
  ASSERT_TRUE(shows("本轮完成")) << dot() << " / " << w.get(sidebar::row_id(launch)).label;
  EXPECT_TRUE(desktop.read().turn_log().timing(launch)->ended);
  // A finished turn not yet seen needs the user: the title carries the count.
  EXPECT_EQ(w.window().title(), "(1) ");
  // Not yet seen by the user, the result keeps its colour.
  EXPECT_GT(dot_pixels(colours.success), 0);
  EXPECT_EQ(dot_pixels(colours.working), 0);

  // On the activity board the finished run waits among the unread ones.
  desktop.update([](Desktop& d, ui::Context<Desktop>& cx) { d.activity().toggle(d, cx); });
  ASSERT_TRUE(w.find("activity-sidebar"));
  EXPECT_FALSE(w.find("sidebar"));
  // The board's cards are lines of their own below their section's head:
  // the card sits under the unread head and above any later section's.
  auto within = [&](const std::string& card, const std::string& section) {
    auto c = w.find(card);
    auto s = w.find(section);
    if (!c || !s || c->bounds.y < s->bounds.y + s->bounds.height) return false;
    for (const char* later : {"activity-toggle-read", "activity-toggle-idle"})
      if (auto next = w.find(later); next && next->bounds.y < c->bounds.y) return false;
    return true;
  };
  const std::string card = "activity-card-" + launch;
  EXPECT_TRUE(within(card, "activity-sec-unread"));
  // The service's notice of the finished turn shows in the window, since
  // this machine has no notification service; its click opens the run.
  ASSERT_TRUE(t->run_until([&] { return !desktop.read().activity().notices().list().empty(); },
                           std::chrono::milliseconds(20000)));
  const auto notice = desktop.read().activity().notices().list().front();
  EXPECT_EQ(notice.target.launch_id, launch);
  ASSERT_TRUE(w.find(ui::ElementId("in-app-notice", static_cast<std::int64_t>(notice.id))));
  // The line about system notifications heads the cards.
  {
    auto shown = w.find(ui::ElementId("in-app-notice", static_cast<std::int64_t>(notice.id)));
    auto header = w.find("in-app-notice-header");
    ASSERT_TRUE(header);
    EXPECT_LE(header->bounds.bottom(), shown->bounds.y);
    EXPECT_EQ(w.get("in-app-notice-settings").text, "打开系统设置");
  }
  w.click(ui::ElementId("in-app-notice", static_cast<std::int64_t>(notice.id)));
  EXPECT_TRUE(desktop.read().activity().notices().list().empty());
  EXPECT_EQ(desktop.read().selected_launch(), launch);
  // Opening it was seeing it: the service marks the turn read and the
  // board keeps the card in place as seen.
  ASSERT_TRUE(t->run_until(
      [&] {
        auto list = rpc("session.list", {});
        const json::Value* sessions = list ? list->find("sessions") : nullptr;
        if (!sessions || !sessions->is_array()) return false;
        for (const auto& s : sessions->as_array()) {
          const auto* id = s.find("launch_id");
          if (!id || !id->is_string() || id->as_string() != launch) continue;
          // A read run's details leave "unread" out.
          const auto* details = s.find("details");
          const auto* unread = details ? details->find("unread") : nullptr;
          return !unread || (unread->is_bool() && !unread->as_bool());
        }
        return false;
      },
      std::chrono::milliseconds(20000)));
  ASSERT_TRUE(desktop.read().marks().read_marks().marks().contains(launch));
  EXPECT_EQ(w.window().title(), "");
  // The board's key leaves the board for the sidebar.
  desktop.update([](Desktop& d, ui::Context<Desktop>& cx) { d.activity().toggle(d, cx); });
  EXPECT_TRUE(w.find("sidebar"));
  EXPECT_FALSE(w.find("activity-sidebar"));
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

// The window as the desktop program sets it up: the key map, the window
// commands and the quit guard in front of the root's close check.
struct QuitReadyWindow : e2e::ShownDesktop {
  std::shared_ptr<platform::QuitGuardState> guard;

  QuitReadyWindow(const fs::path& data_dir, const fs::path& project, const std::string& core)
      : ShownDesktop(data_dir, project, core, {1100, 700}, true) {
    platform::install_window_commands(t.app(), data_dir);
    guard = platform::install_quit_guard(t.app(), [weak = desktop.downgrade()](ui::Window& win) {
      bool close = true;
      weak.update([&](Desktop& x, ui::Context<Desktop>& cx) { close = x.should_close(win, cx); });
      return close;
    });
  }
  bool synced(std::size_t sessions) {
    return t->run_until(
        [&] {
          return desktop.read().synced() && desktop.read().data().sessions.size() == sessions;
        },
        std::chrono::milliseconds(20000));
  }
  ui::ScriptedDialogs& dialogs() { return *t->scripted_dialogs(); }
  bool closed() {
    return t->run_until([&] { return t->windows().empty(); }, std::chrono::milliseconds(10000));
  }
};

TEST_F(DesktopAgainstService, TheQuitKeyAsksOnlyWhileSessionsRun) {
  {
    // No session: the quit key closes the window and lets the quit through.
    QuitReadyWindow q(data_dir_, project_, core_);
    ASSERT_TRUE(q.synced(0)) << q.desktop.read().status();
    q.w->press("cmd-q");
    ASSERT_TRUE(q.closed());
    EXPECT_TRUE(q.dialogs().prompts().empty());
    q.t.run_until_idle();
    EXPECT_TRUE(q.guard->allowed);
  }
  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  {
    // A live session: the quit becomes the one-time explanation; cancelled,
    // the window stays; agreed, it closes and the session runs on.
    QuitReadyWindow q(data_dir_, project_, core_);
    ASSERT_TRUE(q.synced(1)) << q.desktop.read().status();
    q.w->press("cmd-q");
    q.t.run_until_idle();
    ASSERT_EQ(q.dialogs().prompts().size(), 1u);
    EXPECT_EQ(q.dialogs().prompts()[0].message, "关闭窗口不会停止正在进行的会话");
    EXPECT_TRUE(q.dialogs().prompts()[0].detail.starts_with("当前有 1 个会话正在运行。"));
    q.dialogs().answer_open(0);
    q.t.run_until_idle();
    EXPECT_EQ(q.t->windows().size(), 1u);
    EXPECT_FALSE(q.guard->allowed);
    q.w->press("cmd-q");
    q.t.run_until_idle();
    ASSERT_EQ(q.dialogs().prompts().size(), 2u);
    // Agreed: the window closes from the prompt; with no window left the
    // application ends (the UI layer quits when its last window is gone).
    q.dialogs().answer_open(1);
    ASSERT_TRUE(q.closed());
  }
  {
    // Explained once: the next quit closes without asking.
    QuitReadyWindow q(data_dir_, project_, core_);
    ASSERT_TRUE(q.synced(1));
    q.w->press("cmd-q");
    ASSERT_TRUE(q.closed());
    EXPECT_TRUE(q.dialogs().prompts().empty());
  }
  EXPECT_FALSE(processes_in("serve", data_dir_).empty());
  auto listed = program_output({core_, "list", "--data-dir", data_dir_.string()});
  EXPECT_NE(listed.find(launch), std::string::npos) << listed;
}

TEST_F(DesktopAgainstService, RestartingTheServiceKeepsOrStopsTheRunningSessions) {
  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  QuitReadyWindow q(data_dir_, project_, core_);
  ASSERT_TRUE(q.synced(1)) << q.desktop.read().status();
  const auto first_service = processes_in("serve", data_dir_);
  ASSERT_FALSE(first_service.empty());
  auto restart = [&] {
    q.w->window().dispatch_action("tarv::RestartCore");
    q.t->run_until_idle();
  };
  auto running = [&] {
    const auto* s = selection::find_launch(q.desktop.read().data().sessions, launch);
    return s && s->phase == domain::LaunchPhase::Running;
  };

  // Only the service restarts: the session goes on under the new one.
  restart();
  ASSERT_EQ(q.dialogs().prompts().size(), 1u);
  EXPECT_EQ(q.dialogs().prompts()[0].message, "重启后台服务？");
  EXPECT_EQ(q.dialogs().prompts()[0].answers,
            (std::vector<std::string>{"取消", "仅重启后台服务", "重启并停止会话"}));
  q.dialogs().answer_open(1);
  EXPECT_EQ(q.desktop.read().status(), "正在重启后台服务…");
  // A second restart meanwhile asks nothing (read before the loop runs:
  // the first may end within the next turn on a busy machine).
  q.w->window().dispatch_action("tarv::RestartCore");
  EXPECT_EQ(q.dialogs().prompts().size(), 1u);
  EXPECT_EQ(q.desktop.read().status(), "正在处理后台服务操作，请稍候。");
  ASSERT_TRUE(
      q.t->run_until([&] { return q.desktop.read().status() == "后台服务已重启并重新连接。"; },
                     std::chrono::milliseconds(20000)))
      << q.desktop.read().status();
  EXPECT_NE(processes_in("serve", data_dir_), first_service);
  ASSERT_TRUE(q.t->run_until([&] { return q.desktop.read().synced() && running(); },
                             std::chrono::milliseconds(20000)));

  // Cancelling changes nothing.
  restart();
  ASSERT_EQ(q.dialogs().prompts().size(), 2u);
  q.dialogs().answer_open(0);
  q.t->run_until_idle();
  EXPECT_EQ(q.desktop.read().status(), "后台服务已重启并重新连接。");

  // Restarting with the sessions stopped ends the session.
  restart();
  ASSERT_EQ(q.dialogs().prompts().size(), 3u);
  q.dialogs().answer_open(2);
  EXPECT_EQ(q.desktop.read().status(), "正在停止旧会话并重启后台服务…");
  ASSERT_TRUE(q.t->run_until(
      [&] { return q.desktop.read().status().starts_with("后台服务已重启并刷新会话"); },
      std::chrono::milliseconds(30000)))
      << q.desktop.read().status();
  EXPECT_TRUE(q.t->run_until([&] { return q.desktop.read().synced() && !running(); },
                             std::chrono::milliseconds(20000)));
}

TEST_F(DesktopAgainstService, QuitAllStopsTheServiceWithItsSessions) {
  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  QuitReadyWindow q(data_dir_, project_, core_);
  ASSERT_TRUE(q.synced(1)) << q.desktop.read().status();
  q.w->press("cmd-alt-q");
  ASSERT_EQ(q.dialogs().prompts().size(), 1u);
  EXPECT_EQ(q.dialogs().prompts()[0].message, "完全退出 TARV 并停止后台服务？");
  EXPECT_TRUE(
      q.dialogs().prompts()[0].detail.starts_with("这会关闭窗口、停止当前 1 个运行中的会话"))
      << q.dialogs().prompts()[0].detail;
  // A stopped agent comes back stopped, to be resumed by hand: the prompt
  // promises no more than that.
  EXPECT_NE(q.dialogs().prompts()[0].detail.find("下次打开后可在其会话中点“恢复会话”接续"),
            std::string::npos)
      << q.dialogs().prompts()[0].detail;
  EXPECT_EQ(q.dialogs().prompts()[0].detail.find("自动接续"), std::string::npos);
  q.dialogs().answer_open(1);
  ASSERT_TRUE(q.closed());
  // The service ends and takes the session's holder with it.
  for (int i = 0; i < 250 && !processes_in("serve", data_dir_).empty(); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(processes_in("serve", data_dir_).empty());
}

// What the session itself last did, as the service stored it, moved an hour
// back while no service runs: the times of its start, its state, its
// attention and its end.
void age_stored_sessions(const fs::path& data_dir) {
  program_output(
      {"/usr/bin/python3", "-c",
       "import json, sqlite3, sys\n"
       "db = sqlite3.connect(sys.argv[1])\n"
       "hour = 3600000\n"
       "for sid, text in db.execute('SELECT session_id, document FROM sessions').fetchall():\n"
       "    doc = json.loads(text)\n"
       "    d = doc.get('details', {})\n"
       "    for key in ('started_at_ms', 'state_since_ms'):\n"
       "        if isinstance(d.get(key), int): d[key] -= hour\n"
       "    for part, key in (('physical_end', 'observed_at_ms'), ('attention', 'occurredAt')):\n"
       "        if isinstance(d.get(part), dict) and isinstance(d[part].get(key), int):\n"
       "            d[part][key] -= hour\n"
       "    db.execute('UPDATE sessions SET document = ? WHERE session_id = ?',\n"
       "               (json.dumps(doc), sid))\n"
       "db.commit()\n",
       (data_dir / "sessions.sqlite3").string()});
}

TEST_F(DesktopAgainstService, AfterAFullQuitEachRowShowsTheAgeOfItsOwnActivity) {
  auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  // An agent session too, whose agent only waits.
  const fs::path program = fs::path(std::getenv("HOME")) / ".local/bin/claude";
  fs::create_directories(program.parent_path());
  write_program(program,
                "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; "
                "fi\nexec sleep 600\n");
  json::Object open;
  open.set("caller_id", json::Value("e2e"));
  open.set("request_id", json::Value("aged-agent"));
  open.set("cwd", json::Value(project_.string()));
  open.set("executable", json::Value("claude"));
  open.set("provider_id", json::Value("claude-code"));
  open.set("launcher_id", json::Value("claude-code"));
  auto opened = rpc("session.open", std::move(open));
  ASSERT_TRUE(opened);
  const auto* session = opened->as_object().find("session");
  ASSERT_TRUE(session && session->find("launch_id") && session->find("launch_id")->is_string());
  const std::string agent = session->find("launch_id")->as_string();
  {
    QuitReadyWindow q(data_dir_, project_, core_);
    ASSERT_TRUE(q.synced(2)) << q.desktop.read().status();
    q.w->press("cmd-alt-q");
    ASSERT_EQ(q.dialogs().prompts().size(), 1u);
    q.dialogs().answer_open(1);
    ASSERT_TRUE(q.closed());
  }
  for (int i = 0; i < 3000 && !processes_in("serve", data_dir_).empty(); ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(processes_in("serve", data_dir_).empty());
  // The session started and stopped an hour ago; the service comes back now.
  age_stored_sessions(data_dir_);
  const auto reopened = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();

  QuitReadyWindow again(data_dir_, project_, core_);
  ASSERT_TRUE(again.synced(2)) << again.desktop.read().status();
  auto service_revision = [&]() -> std::optional<std::uint64_t> {
    auto list = rpc("session.list", {});
    const json::Value* at = list ? list->find("revision") : nullptr;
    if (!at || !at->is_number()) return std::nullopt;
    return at->as_u64();
  };
  for (const auto& l : {launch, agent}) {
    SCOPED_TRACE(l);
    // Shown, its last screen comes back from what its holder left.
    again.command(commands::SelectSession{l});
    ASSERT_TRUE(again.until([&] {
      auto view = again.desktop.read().terminals().view(l);
      return view && !view->read().status().empty();
    }));
    ASSERT_TRUE(
        again.until([&] { return again.desktop.read().data().revision == service_revision(); }));
    ASSERT_TRUE(again.until([&] { return again.w->find("session-time-" + l).has_value(); }));
    EXPECT_EQ(again.w->get("session-time-" + l).text, "1 小时");
    const auto* s = selection::find_launch(again.desktop.read().data().sessions, l);
    ASSERT_TRUE(s);
    const auto activity = display::activity_ms(*s);
    ASSERT_TRUE(activity);
    EXPECT_LT(*activity, reopened - 3000000);
  }
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

TEST_F(DesktopAgainstService, ANotificationClickSelectsItsExactRun) {
  auto first = open_shell();
  auto second = open_shell();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  QuitReadyWindow q(data_dir_, project_, core_);
  ASSERT_TRUE(q.synced(2)) << q.desktop.read().status();
  const auto& d = q.desktop.read();
  ASSERT_TRUE(d.client() && d.client()->hello());
  const auto host = d.client()->hello()->host_id;
  auto session_of = [&](const std::string& launch) {
    for (const auto& s : q.desktop.read().data().sessions)
      if (s.launch_id == launch) return s.session_id;
    return std::string();
  };
  auto status_becomes = [&](const std::string& text) {
    return q.t->run_until([&] { return q.desktop.read().status() == text; },
                          std::chrono::milliseconds(10000));
  };

  // What the service does when its notification is clicked: it sends
  // "desktop.navigate" to the window and keeps the request until the
  // window acknowledges it.
  const std::string other = q.desktop.read().selected_launch() == first ? second : first;
  json::Object target;
  target.set("host_id", host);
  target.set("session_id", session_of(other));
  target.set("launch_id", other);
  target.set("turn_sequence", 3);
  ASSERT_TRUE(rpc("desktop.navigate", std::move(target)));
  ASSERT_TRUE(status_becomes("已定位通知对应的原运行。")) << q.desktop.read().status();
  EXPECT_EQ(q.desktop.read().selected_launch(), other);
  // The presence report names the session now on view.
  ASSERT_TRUE(q.t->run_until(
      [&] {
        const auto& p = q.desktop.read().last_presence();
        return p && p->viewing_session == session_of(other);
      },
      std::chrono::milliseconds(5000)));
  ASSERT_TRUE(q.desktop.read().navigated_target());
  EXPECT_EQ(q.desktop.read().navigated_target()->turn_sequence, 3u);
  auto pending_gone = [&] {
    auto pending = rpc("desktop.navigation.pending", {});
    if (!pending) return false;
    const auto* nav = pending->as_object().find("navigation");
    return !nav || nav->is_null();
  };
  bool acked = false;
  for (int i = 0; i < 100 && !(acked = pending_gone()); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(acked);

  // Requests the service itself would refuse reach a window too (a request
  // kept from before, an in-app notice): another host is refused; a run
  // that is not current any more is looked up, never replaced by another.
  struct Case {
    protocol::NavigationTarget target;
    std::string status;
  };
  const Case cases[] = {
      {{"another-host", session_of(first), first, 0},
       "无法定位原运行：通知属于其他主机，未切换会话；未恢复或启动其他 CLI。"},
      {{host, session_of(first), "no-such-launch", 0},
       "无法定位原运行：通知对应的运行已经失效；未进入另一个运行，也未启动新 CLI；未恢复或启动其他 "
       "CLI。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.launch_id);
    q.desktop.update([&](Desktop& x, ui::Context<Desktop>& cx) {
      x.navigation_arrived(protocol::Navigation{"", c.target}, cx);
    });
    ASSERT_TRUE(status_becomes(c.status)) << q.desktop.read().status();
    EXPECT_EQ(q.desktop.read().selected_launch(), std::nullopt);
  }
}

TEST_F(DesktopAgainstService, BackAndForwardKeysWalkTheSelectedRuns) {
  std::vector<std::string> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(open_shell());
  for (const auto& r : runs) ASSERT_FALSE(r.empty());
  QuitReadyWindow q(data_dir_, project_, core_);
  ASSERT_TRUE(q.synced(3)) << q.desktop.read().status();
  auto selected = [&] { return q.desktop.read().selected_launch().value_or(""); };
  // The user clicks the rows A, B, C in turn (after whatever was restored).
  for (const auto& r : runs) {
    ASSERT_TRUE(q.t->run_until([&] { return q.w->find(sidebar::row_id(r)).has_value(); },
                               std::chrono::milliseconds(10000)));
    q.w->click(sidebar::row_id(r));
    ASSERT_EQ(selected(), r);
  }
  q.w->press("cmd-[");
  EXPECT_EQ(selected(), runs[1]);
  q.w->press("cmd-[");
  EXPECT_EQ(selected(), runs[0]);
  q.w->press("cmd-]");
  EXPECT_EQ(selected(), runs[1]);
  q.w->press("cmd-]");
  EXPECT_EQ(selected(), runs[2]);
  q.w->press("cmd-]");  // nothing further: stays
  EXPECT_EQ(selected(), runs[2]);
}

// Every way of moving to a session hands its terminal the keyboard: keys
// typed right after the move (an answer to a waiting prompt) reach the
// session moved to, not the one left or nowhere.
TEST_F(DesktopAgainstService, MovingToASessionGivesItsTerminalTheKeys) {
  use_plain_shell();
  std::vector<std::string> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(open_shell());
  for (const auto& l : runs) ASSERT_FALSE(l.empty());
  auto shown = open_desktop();
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  ASSERT_TRUE(shown.until([&] {
    for (const auto& l : runs)
      if (!w.find(sidebar::row_id(l))) return false;
    return desktop.read().synced() && desktop.read().selected_launch().has_value();
  })) << desktop.read().status();
  std::vector<std::string> drawn = runs;
  std::sort(drawn.begin(), drawn.end(), [&](const std::string& a, const std::string& b) {
    return w.get(sidebar::row_id(a)).bounds.y < w.get(sidebar::row_id(b)).bounds.y;
  });
  const auto& d = desktop.read();
  ASSERT_TRUE(d.client() && d.client()->hello());
  const auto host = d.client()->hello()->host_id;
  auto session_of = [&](const std::string& launch) {
    for (const auto& s : desktop.read().data().sessions)
      if (s.launch_id == launch) return s.session_id;
    return std::string();
  };
  // Types a sum into whatever has the keys and waits for its result on
  // the screen of `launch` (the typed line never shows the result).
  int sum = 40;
  auto keys_reach = [&](const std::string& launch) {
    if (!shown.until([&] { return desktop.read().selected_launch() == launch; })) return false;
    ++sum;
    w.type("echo $((" + std::to_string(sum - 1) + "+1))");
    w.press("enter");
    return shown.until(
        [&] { return shown.screen(launch).find(std::to_string(sum)) != std::string::npos; },
        std::chrono::milliseconds(10000));
  };

  w.press("cmd-2");
  EXPECT_TRUE(keys_reach(drawn[1])) << "Ctrl+2: " << shown.screen(drawn[1]);
  w.press("cmd-shift-]");
  EXPECT_TRUE(keys_reach(drawn[2])) << "next session: " << shown.screen(drawn[2]);
  w.press("cmd-shift-[");
  EXPECT_TRUE(keys_reach(drawn[1])) << "previous session: " << shown.screen(drawn[1]);

  // A system notification's click: the service asks the window to navigate.
  json::Object target;
  target.set("host_id", host);
  target.set("session_id", session_of(drawn[0]));
  target.set("launch_id", drawn[0]);
  target.set("turn_sequence", 0);
  ASSERT_TRUE(rpc("desktop.navigate", std::move(target)));
  EXPECT_TRUE(keys_reach(drawn[0])) << "notification: " << shown.screen(drawn[0]);

  // An in-app notice's click.
  protocol::Notice notice;
  notice.key = "focus-test";
  notice.delivery_id = "focus-test-1";
  notice.kind = "attention";
  notice.title = "需要确认";
  notice.target = {host, session_of(drawn[2]), drawn[2], 0};
  desktop.update([&](Desktop& x, ui::Context<Desktop>& cx) {
    x.activity().notice_event(x, x.client()->generation(), "desktop.notice", json::to_value(notice),
                              cx);
  });
  ASSERT_FALSE(desktop.read().activity().notices().list().empty());
  const auto id = desktop.read().activity().notices().list().front().id;
  w.click(ui::ElementId("in-app-notice", static_cast<std::int64_t>(id)));
  EXPECT_TRUE(keys_reach(drawn[2])) << "in-app notice: " << shown.screen(drawn[2]);

  // A card on the activity board.
  desktop.update([](Desktop& x, ui::Context<Desktop>& cx) { x.activity().toggle(x, cx); });
  const std::string card = "activity-card-" + drawn[1];
  // Quiet shells wait in a folded section.
  for (const char* folded : {"activity-toggle-idle", "activity-toggle-read"})
    if (!shown.shown(card) && shown.shown(folded)) w.click(folded);
  ASSERT_TRUE(shown.until([&] { return shown.shown(card); })) << w.get("activity-sidebar").text;
  w.click(card);
  EXPECT_TRUE(keys_reach(drawn[1])) << "activity card: " << shown.screen(drawn[1]);
}

// The line above the in-app notices opens the desktop's notification
// settings as a program of its own: GNOME's control centre or KDE's system
// settings, by the session's variables; a program that is not there, or a
// desktop without a known page, is told in the status line.
TEST_F(DesktopAgainstService, TheNoticeLineOpensTheDesktopsNotificationSettings) {
  ASSERT_FALSE(open_shell().empty());
  QuitReadyWindow q(data_dir_, project_, core_);
  ASSERT_TRUE(q.synced(1)) << q.desktop.read().status();
  auto& w = *q.w;
  const auto& s = q.desktop.read().data().sessions.front();
  protocol::Notice notice;
  notice.key = "settings-test";
  notice.delivery_id = "settings-test-1";
  notice.kind = "attention";
  notice.title = "需要确认";
  notice.target = {q.desktop.read().client()->hello()->host_id, s.session_id, s.launch_id, 0};
  auto show_notice = [&] {
    q.desktop.update([&](Desktop& x, ui::Context<Desktop>& cx) {
      x.activity().notice_event(x, x.client()->generation(), "desktop.notice",
                                json::to_value(notice), cx);
    });
    return q.t->run_until([&] { return w.find("in-app-notice-settings").has_value(); },
                          std::chrono::milliseconds(10000));
  };
  ASSERT_TRUE(show_notice());
  EXPECT_EQ(w.get("in-app-notice-settings").label, "打开系统通知设置");

  // A stand-in for the settings program that writes down how it was started.
  const fs::path bin = root_ / "settings-bin";
  fs::create_directories(bin);
  const fs::path said = root_ / "settings-args";
  {
    std::ofstream script(bin / "gnome-control-center");
    script << "#!/bin/sh\necho \"$@\" > '" << said.string() << ".tmp' && mv '" << said.string()
           << ".tmp' '" << said.string() << "'\n";
  }
  fs::permissions(bin / "gnome-control-center", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* old_desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const std::optional<std::string> kept_desktop =
      old_desktop ? std::optional<std::string>(old_desktop) : std::nullopt;
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  w.click("in-app-notice-settings");
  EXPECT_TRUE(q.t->run_until([&] { return fs::exists(said); }, std::chrono::milliseconds(10000)));
  {
    std::ifstream in(said);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "notifications");
  }

  // KDE's program is not on this PATH: the window says so.
  ::setenv("PATH", bin.c_str(), 1);
  ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  ASSERT_TRUE(show_notice());
  w.click("in-app-notice-settings");
  EXPECT_TRUE(q.t->run_until(
      [&] { return q.desktop.read().status().starts_with("无法打开系统通知设置："); },
      std::chrono::milliseconds(10000)))
      << q.desktop.read().status();

  // Elsewhere it says what to do.
  ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
  ASSERT_TRUE(show_notice());
  w.click("in-app-notice-settings");
  EXPECT_TRUE(q.t->run_until(
      [&] { return q.desktop.read().status() == activity::notification_settings_elsewhere; },
      std::chrono::milliseconds(10000)))
      << q.desktop.read().status();
  ::setenv("PATH", old_path.c_str(), 1);
  if (kept_desktop)
    ::setenv("XDG_CURRENT_DESKTOP", kept_desktop->c_str(), 1);
  else
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

}  // namespace
}  // namespace tarv::app
