// The session list's text rows drawn in a window: the empty project's
// row and the more rows run their commands for their folder, by mouse and
// from the keyboard, and the worktree header and the more rows are tab
// stops; the purpose box closes on a press outside it.
#include <gtest/gtest.h>

#include <map>

#include "sessions.hpp"
#include "sidebar/session_list.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::sidebar {
namespace {

namespace ut = ui::testing;
using app::testing::session;

constexpr std::int64_t drawn_at = 1'800'000'000'000;
const std::string app_folder = "/home/u/app";
const std::string api_folder = "/home/u/api";
const std::string login_tree = "/home/u/app-wt/login";

// Holds the records, the state and a log of the commands run, and draws the sidebar from them. The
// actions capture this object's address, so it must not be copied or moved once built.
struct Drawn {
  std::vector<protocol::Session> sessions;
  std::vector<protocol::Workspace> workspaces;
  std::vector<protocol::Worktree> worktrees;
  Inputs in;
  State st;
  std::vector<std::string> log;
  FrameActions actions;
  bool purpose_open = false;

  // Puts the given number of sessions into app_folder, one minute apart with s0 the newest. The
  // other project and the worktree get none, which the cases for empty rows depend on.
  explicit Drawn(std::size_t rows) {
    for (std::size_t i = 0; i < rows; ++i) {
      auto s = session("s" + std::to_string(i), app_folder);
      s.details.started_at_ms = drawn_at - std::int64_t(i) * 60'000;
      sessions.push_back(std::move(s));
    }
    workspaces.resize(2);
    workspaces[0].id = workspaces[0].path = app_folder;
    workspaces[1].id = workspaces[1].path = api_folder;
    protocol::Worktree w;
    w.path = login_tree;
    w.workspace_id = app_folder;
    w.branch = "wt/0412";
    w.base = "main";
    w.purpose = "登录页改版";
    worktrees.push_back(w);
    in.sessions = sessions;
    in.workspaces = workspaces;
    in.worktrees = worktrees;
    in.cwd = app_folder;
    in.synced = true;
    // Makes an action that logs its name and the folder it was given, such as "more:/home/u/app".
    // The name is copied into the inner lambda because the parameter is gone when the action runs.
    auto note = [this](std::string what) {
      return [this, what](const std::string& folder) { log.push_back(what + ":" + folder); };
    };
    actions.new_session_in = note("new");
    actions.show_more = note("more");
    actions.toggle_group = note("toggle");
    actions.select_project = note("select");
  }

  // Focus handles by element id, as the window keeps them.
  void give_focus(ui::App& app) {
    // Drawing asks for the handle again by id, and the same one must come back, or focus would be
    // lost at a redraw. A handle is created the first time an id is seen and kept in the map after
    // that.
    actions.line_focus = [this, &app](const std::string& id) {
      auto [it, added] = focus.try_emplace(id);
      if (added) it->second = app.focus_handle();
      return std::optional<ui::FocusHandle>(it->second);
    };
  }
  std::map<std::string, ui::FocusHandle> focus;

  ui::Element draw() {
    RowContext row;
    row.now_ms = drawn_at;
    row.synced = true;
    return ui::div().size_full().flex_row().child(sidebar_frame(in, st, row, actions, Frame{}));
  }
};

// The log entry carries the folder as well as the command, so a row that acts on the wrong folder
// fails. With seven sessions and five shown, the label counts 7 - 5 = 2 more.
TEST(SidebarSessionListRows, TextRowsRunTheirCommandsByMouseAndKeyboard) {
  struct Case {
    const char* name;
    std::size_t rows;
    std::string id;
    std::string text;
    std::string logged;
  } cases[] = {
      {"a project without sessions starts one there", 0, empty_project_id(app_folder),
       "暂无会话 · 新建", "new:" + app_folder},
      {"seven rows under a cap of five show the rest", 7, "group-more-" + app_folder,
       "展开其余 2 个", "more:" + app_folder},
      {"a worktree header without sessions makes it current", 3, "worktree-" + login_tree,
       "登录页改版", "select:" + login_tree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app and new records for each case keep the log and the focus from carrying over. The
    // app is declared first, so it outlives the focus handles held by the records.
    ut::TestApp t;
    Drawn d(c.rows);
    d.give_focus(t.app());
    auto w = t.open({300, 700}, [&](ui::Window&) { return d.draw(); });
    ASSERT_TRUE(w.find(c.id)) << c.id;
    EXPECT_EQ(w.get(c.id).text, c.text);
    w.click(c.id);
    EXPECT_EQ(d.log, std::vector<std::string>{c.logged});
    // Reached with Tab, the same row runs from the keyboard.
    d.log.clear();
    bool reached = false;
    // The limit of 40 presses turns a row that Tab never reaches into a failure instead of an
    // endless loop.
    for (int i = 0; i < 40 && !reached; ++i) {
      w.press("tab");
      reached = w.get(c.id).focused;
    }
    ASSERT_TRUE(reached) << "never reached by Tab";
    w.press("enter");
    EXPECT_EQ(d.log, std::vector<std::string>{c.logged});
    w.window().remove();
  }
}

TEST(SidebarSessionListRows, WithoutAnyProjectOnlyTheExplanationAndTheAddButton) {
  ut::TestApp t;
  Drawn d(0);
  d.workspaces.clear();
  d.worktrees.clear();
  // The constructor filled the inputs from the earlier lists, so they are given the emptied ones
  // here. The current folder still names app_folder, yet no row for that project may appear.
  d.in.workspaces = d.workspaces;
  d.in.worktrees = d.worktrees;
  int added = 0;
  d.actions.add_project = [&] { ++added; };
  auto w = t.open({300, 700}, [&](ui::Window&) { return d.draw(); });
  ASSERT_TRUE(w.find("sidebar-no-project"));
  // The text of the whole list is compared, so any further row with text would fail the test.
  EXPECT_EQ(w.get("sidebar-list").text, std::string(no_project_text) + "添加项目文件夹…");
  EXPECT_EQ(w.get("empty-add-workspace").text, "添加项目文件夹…");
  EXPECT_FALSE(w.find(empty_project_id(app_folder)));
  w.click("empty-add-workspace");
  EXPECT_EQ(added, 1);
}

TEST(SidebarSessionListRows, APressOutsideThePurposeBoxClosesIt) {
  ut::TestApp t;
  Drawn d(2);
  // Naming a folder and supplying a field makes the box appear. The field has no text of its own,
  // so the box's text is the caption alone.
  d.actions.purpose_for = app_folder;
  d.actions.purpose_field = [] { return ui::div().id("field").h(ui::px(28)); };
  int closed = 0;
  d.actions.close_purpose = [&] { ++closed; };
  auto w = t.open({300, 700}, [&](ui::Window&) { return d.draw(); });
  ASSERT_TRUE(w.find("worktree-purpose-box"));
  EXPECT_EQ(w.get("worktree-purpose-box").text, purpose_caption);
  // Both the field and the box around it count as inside.
  w.click("field");
  w.click("worktree-purpose-box");
  EXPECT_EQ(closed, 0) << "a press inside keeps it";
  // This row belongs to the second of the two sessions and lies outside the box; the press must
  // close it exactly once.
  w.click(row_id("l-s1"));
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace tarv::app::sidebar
