/*
 * Draws the whole sidebar from made-up records and compares the window with stored pictures, once
 * in the light and once in the dark scheme. Both rounds use the same records and state, and just
 * the scheme and the picture's name change. Start times are counted back from a fixed moment, so
 * the picture does not change with the day of the run.
 */
#include <gtest/gtest.h>

#include "sessions.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {
namespace {

namespace ut = ui::testing;
using app::testing::session;

constexpr std::int64_t now = 1'800'000'000'000;

// The project, branch and base are the same for both worktrees, so the blocks differ in path,
// purpose and whether the folder is missing.
protocol::Worktree pictured_worktree(std::string path, std::string purpose, bool missing) {
  protocol::Worktree w;
  w.path = std::move(path);
  w.workspace_id = "/home/u/app";
  w.branch = "wt/0412";
  w.base = "main";
  w.purpose = std::move(purpose);
  w.missing = missing;
  return w;
}

// The project's own rows (two pinned, then the rest, with a folded one),
// an open worktree block whose folder is gone and a collapsed one in
// which a finished turn waits for the user.
TEST(SidebarSessionList, MatchesTheReferencePicturesInLightAndDark) {
  ut::TestApp t;
  std::vector<protocol::Session> sessions;
  // Sets the start time relative to the fixed now: 40 minutes ago is 2'400'000 ms before it.
  auto add = [&](protocol::Session s, std::string title, std::int64_t minutes_ago) {
    s.title = std::move(title);
    s.details.started_at_ms = now - minutes_ago * 60'000;
    sessions.push_back(std::move(s));
  };
  auto pin = [](protocol::Session s) {
    s.details.pinned = true;
    return s;
  };
  add(pin(session("a", "/home/u/app")), "发布清单", 40);
  add(pin(session("b", "/home/u/app")), "性能基线", 90);
  add(session("c", "/home/u/app"), "修复登录跳转", 3);
  add(session("d", "/home/u/app"), "整理依赖", 12);
  auto folded = session("e", "/home/u/app");
  // The stash, not the age of 300 minutes, is what folds this row; it has no reminder time.
  folded.details.stashed = domain::Stash{1, std::nullopt};
  add(folded, "旧的实验", 300);
  add(session("f", "/home/u/app-wt/login"), "登录页改版", 7);
  add(app::testing::finished("g", "/home/u/app-wt/cache", true), "缓存失效", 2);
  add(session("h", "/home/u/app-wt/cache"), "缓存压测", 20);
  std::vector<protocol::Workspace> workspaces(1);
  workspaces[0].id = workspaces[0].path = "/home/u/app";
  workspaces[0].title = "app";
  // These paths do not lie inside "/home/u/app"; the workspace_id ties them to the project, and
  // sessions join a block by having its path as their folder.
  const std::vector<protocol::Worktree> worktrees{
      pictured_worktree("/home/u/app-wt/login", "登录页改版", true),
      pictured_worktree("/home/u/app-wt/cache", "缓存层重写", false)};
  Inputs in;
  in.sessions = sessions;
  in.workspaces = workspaces;
  in.worktrees = worktrees;
  in.cwd = "/home/u/app";
  in.synced = true;
  State st;
  // Just the cache block is named here, so the login block is drawn open.
  st.collapsed = {"/home/u/app-wt/cache"};
  for (auto [scheme, name] : {std::pair{theme::Scheme::Light, "session-list-light.png"},
                              std::pair{theme::Scheme::Dark, "session-list-dark.png"}}) {
    RowContext row;
    row.scheme = static_cast<std::uint8_t>(scheme);
    row.now_ms = now;
    row.synced = true;
    // The draw callback holds the actions, the frame and the row by reference, so they must live
    // until the window is removed at the end of the round.
    FrameActions actions;
    Frame frame;
    // Taller than the window: the version line at the column's foot
    // stays out of the picture.
    auto w = t.open({256, 560}, [&](ui::Window&) {
      // The column is laid out 900 high and cut at the window's 560, which puts its foot 340 below
      // the visible edge.
      return ui::div().size_full().overflow_hidden().child(
          ui::div().h(ui::px(900)).flex_row().child(sidebar_frame(in, st, row, actions, frame)));
    });
    // Images can arrive after the first draw, and comparing sooner could catch the list without
    // them.
    t.wait_for_images();
    // The macro must expand to a string literal, as it is joined with "/golden/" at compile time.
    auto r = ut::compare_golden(w.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + name);
    EXPECT_TRUE(r.ok) << r.message;
    w.window().remove();
  }
}

}  // namespace
}  // namespace tarv::app::sidebar
