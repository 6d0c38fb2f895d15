/*
 * Checks the window's header from its decisions to its pixels. header_session condenses a protocol
 * session into a HeaderSession, header_scene picks one scene from the HeaderInputs holding it, and
 * scene_header draws that scene with the user's key overrides, a colour scheme and a set of
 * callbacks. Tables cover the first two steps without a window; the fixture's tests open a window
 * 44 px high, look elements up by id, click them and compare pictures. Most inputs start from one
 * running session and change a few fields.
 */
#include "window/scene_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {
namespace {

namespace uit = tarv::ui::testing;

std::string golden(const std::string& name) {
  return std::string(TARV_TEST_DATA_DIR) + "/golden/" + name;
}

// The common starting point: a working session that accepts images. needs_you, restore_label and
// offer_reminders are left at their defaults, so a test that wants the matching buttons sets them
// itself.
HeaderSession running_agent() {
  HeaderSession s;
  s.launch_id = "L1";
  s.project = "tarv-vezu";
  s.title = "修复登录页";
  s.tone = protocol::Tone::Working;
  s.status_label = "运行中";
  s.current_tool = "Bash";
  s.turn_time = "1分12秒";
  s.guidance = "进度提醒已就绪";
  s.takes_images = true;
  return s;
}

TEST(SceneHeader, OneSceneFirstMatchWins) {
  struct Case {
    const char* name;
    HeaderInputs in;
    HeaderScene scene;
  };
  HeaderInputs session;
  session.session = running_agent();
  // Each input is copied from an earlier one and keeps its selected session, so several conditions
  // hold at once and the table tests precedence. For example, both has a session, the archived
  // page and the settings set, and must give Settings.
  HeaderInputs both = session;
  both.settings_shown = true;
  both.archived_shown = true;
  HeaderInputs archived = session;
  archived.archived_shown = true;
  HeaderInputs empty_wall = session;
  empty_wall.wall_open = true;
  HeaderInputs wall = empty_wall;
  // Panes decide whether an open wall takes over the header: with none it is EmptyWall, with 3 the
  // selected session's bar comes back.
  wall.wall_panes = 3;
  const std::vector<Case> cases = {
      {"nothing selected", {}, HeaderScene::Project},
      {"a session", session, HeaderScene::Session},
      {"settings over archived", both, HeaderScene::Settings},
      {"archived page", archived, HeaderScene::Archived},
      {"an empty wall, a session selected", empty_wall, HeaderScene::EmptyWall},
      {"a wall with panes", wall, HeaderScene::Session},
  };
  for (const auto& c : cases) EXPECT_EQ(header_scene(c.in), c.scene) << c.name;
  // The first number is the position and the second the total, giving 1/4 here.
  EXPECT_EQ(zoom_restore_label(1, 4), "1/4 · 显示全部");
}

class SceneHeaderView : public ::testing::Test {
 protected:
  void SetUp() override { uit::ensure_qt(); }
  uit::TestApp app;
};

// Which of the session bar's buttons show under which state.
TEST_F(SceneHeaderView, SessionButtonsFollowTheSessionsState) {
  // The two id lists are samples, not a full inventory: a button named in neither list is not
  // checked for that row.
  struct Case {
    const char* name;
    HeaderInputs in;
    std::vector<const char*> shown;
    std::vector<const char*> absent;
  };
  HeaderInputs running;
  running.session = running_agent();
  // The header inputs carry no phase, so an ended session is expressed through its effects: no
  // images and a restore label to show.
  HeaderInputs ended = running;
  ended.session->takes_images = false;
  ended.session->restore_label = "恢复会话";
  ended.session->needs_you = true;
  HeaderInputs unknown = running;  // phase unknown: no restore, no images
  unknown.session->takes_images = false;
  HeaderInputs zoomed = running;
  zoomed.zoom = std::pair<std::size_t, std::size_t>{2, 3};
  HeaderInputs reminders = running;
  reminders.session->offer_reminders = true;
  const std::vector<Case> cases = {
      {"running",
       running,
       {"title-drag", "rename-title", "session-status", "header-insert-images",
        "terminal-wide-toggle", "split-right", "session-more"},
       {"acknowledge", "restore-current", "zoom-restore", "status-settings"}},
      {"ended and needing the user",
       ended,
       {"acknowledge", "restore-current"},
       {"header-insert-images"}},
      {"unknown phase", unknown, {"split-right"}, {"restore-current", "header-insert-images"}},
      {"zoomed", zoomed, {"zoom-restore"}, {}},
      {"reminders off", reminders, {"status-settings"}, {}},
  };
  for (const auto& c : cases) {
    auto w = app.open({1000, 44}, [&](ui::Window&) { return scene_header(c.in, {}, 1, {}); });
    for (const char* id : c.shown) EXPECT_TRUE(w.find(id)) << c.name << ": " << id;
    for (const char* id : c.absent) EXPECT_FALSE(w.find(id)) << c.name << ": " << id;
    w.window().remove();
  }
}

TEST_F(SceneHeaderView, ButtonsRunTheirCommandsAndTitleWithTheUsersKeys) {
  HeaderInputs in;
  in.session = running_agent();
  // needs_you, restore_label and zoom are set together so that the optional buttons exist beside
  // the permanent ones; clicks on all eight ids below depend on it.
  in.session->needs_you = true;
  in.session->restore_label = "重新运行";
  in.zoom = std::pair<std::size_t, std::size_t>{1, 2};
  std::vector<std::string> ran;
  // what is copied into the returned callback because it is a parameter of note and is gone once
  // note returns; ran is held by reference and must outlive the callbacks.
  auto note = [&](const char* what) { return [&ran, what] { ran.emplace_back(what); }; };
  HeaderActions a;
  a.rename = note("rename");
  a.acknowledge = note("acknowledge");
  a.restore = note("restore");
  a.zoom = note("zoom");
  a.insert_images = note("images");
  a.toggle_wide = note("wide");
  a.split_right = note("split");
  // The menu callback receives a window and a point, so it can't be made with note, whose
  // callbacks take no arguments.
  a.session_menu = [&](ui::Window&, ui::Point) { ran.emplace_back("menu"); };
  keymap::Overrides keys;
  // The override for zoom-pane must appear in the wide toggle's label as Ctrl+Alt+Z. session-more
  // has no override here and shows Shift+F10.
  keys["zoom-pane"] = {"ctrl-alt-z"};
  auto w = app.open({1100, 44}, [&](ui::Window&) { return scene_header(in, keys, 0, a); });
  EXPECT_EQ(w.get("rename-title").label, "修复登录页，重命名");
  EXPECT_EQ(w.get("zoom-restore").text, "1/2 · 显示全部");
  EXPECT_EQ(w.get("terminal-wide-toggle").label, "宽屏看终端（临时收起左右栏）（Ctrl+Alt+Z）");
  EXPECT_EQ(w.get("session-more").label, "会话操作（Shift+F10）");
  for (const char* id :
       {"rename-title", "acknowledge", "restore-current", "zoom-restore", "header-insert-images",
        "terminal-wide-toggle", "split-right", "session-more"})
    w.click(id);
  // Comparing the whole list in click order catches a button wired to another's callback as well
  // as one that runs twice or not at all.
  EXPECT_EQ(ran, (std::vector<std::string>{"rename", "acknowledge", "restore", "zoom", "images",
                                           "wide", "split", "menu"}));
}

TEST_F(SceneHeaderView, WideModeOffersItsWayBack) {
  HeaderInputs in;
  in.session = running_agent();
  in.terminal_wide = true;
  int toggled = 0;
  HeaderActions a;
  a.toggle_wide = [&] { ++toggled; };
  auto w = app.open({1000, 44}, [&](ui::Window&) { return scene_header(in, {}, 1, a); });
  EXPECT_EQ(w.get("terminal-wide-toggle").text, "退出宽屏");
  w.click("terminal-wide-toggle");
  EXPECT_EQ(toggled, 1);
}

TEST_F(SceneHeaderView, PagesWallAndProjectBars) {
  struct Case {
    const char* name;
    HeaderInputs in;
    const char* title_id;
    const char* text;
    const char* close_id;
  };
  HeaderInputs settings;
  settings.settings_shown = true;
  // Set alongside settings_shown on purpose: the title must still be the settings one.
  settings.archived_shown = true;
  HeaderInputs archived;
  archived.archived_shown = true;
  HeaderInputs wall;
  // wall_panes keeps its default, so this is the empty wall with its own title and close button.
  wall.wall_open = true;
  HeaderInputs project;
  project.project_name = "tarv-vezu";
  // A null close_id marks a bar where no close button is clicked. The last row passes empty inputs
  // and expects the getting-started title in place of a project name.
  const std::vector<Case> cases = {
      {"settings", settings, "scene-title", "设置", "scene-close"},
      {"archived", archived, "scene-title", "已归档会话", "scene-close"},
      {"empty wall", wall, "wall-empty-title", "多项目分屏· 拖入会话开始", "wall-empty-close"},
      {"project", project, "title-drag", "tarv-vezu", nullptr},
      {"not a project", {}, "title-drag", "开始使用", nullptr},
  };
  for (const auto& c : cases) {
    int closed = 0;
    int left = 0;
    HeaderActions a;
    a.close_page = [&] { ++closed; };
    a.leave_wall = [&] { ++left; };
    auto w = app.open({900, 44}, [&](ui::Window&) { return scene_header(c.in, {}, 1, a); });
    EXPECT_EQ(w.get(c.title_id).text, c.text) << c.name;
    EXPECT_FALSE(w.find("session-more")) << c.name;
    if (c.close_id) {
      w.click(c.close_id);
      // The sum accepts either callback but requires exactly one call, so a single check serves
      // the pages and the wall.
      EXPECT_EQ(closed + left, 1) << c.name;
    }
    w.window().remove();
  }
}

TEST_F(SceneHeaderView, MatchesItsReferencePictures) {
  HeaderInputs in;
  in.session = running_agent();
  // A still dot: the working spinner turns with the clock.
  in.session->tone = protocol::Tone::Attention;
  in.session->status_label = "等你处理";
  in.session->needs_you = true;
  in.zoom = std::pair<std::size_t, std::size_t>{2, 4};
  // The number is the colour scheme passed to both the palette and scene_header: 0 goes with the
  // light picture, 1 with the dark one.
  for (auto [scheme, file] : {std::pair{std::uint8_t{0}, "scene-header-light.png"},
                              std::pair{std::uint8_t{1}, "scene-header-dark.png"}}) {
    // scheme is a structured binding; the init-capture gives the builder its own copy while the
    // rest is captured by reference.
    auto w = app.open({980, 44}, [&, scheme = scheme](ui::Window&) {
      return ui::div()
          .size_full()
          .bg(ui::rgba(theme::palette(scheme).window_fill))
          .child(scene_header(in, {}, scheme, {}));
    });
    auto result = uit::compare_golden(w.window(), golden(file));
    EXPECT_TRUE(result.ok) << file << ": " << result.message;
    w.window().remove();
  }
}

// What the header shows of a session follows its phase and whether it is
// an agent: the restore button's words once it ended, images only while
// it lives, the reminders offer only for an agent without its integration.
TEST(SceneHeader, SessionFactsFollowPhaseAndAgent) {
  struct Case {
    const char* name;
    domain::LaunchPhase phase;
    bool agent;
    bool can_resume;
    std::optional<std::string> restore;
    bool images;
    bool reminders;
  };
  // Starting and Running count as alive, Exited and Stopped as ended. An ended session's restore
  // words depend on two facts: a shell is run again, a resumable agent is resumed, and an agent
  // that can't resume is offered a choice of ways.
  const std::vector<Case> cases = {
      {"running agent", domain::LaunchPhase::Running, true, false, std::nullopt, true, true},
      {"starting shell", domain::LaunchPhase::Starting, false, false, std::nullopt, true, false},
      {"ended shell", domain::LaunchPhase::Exited, false, false, "重新运行", false, false},
      {"ended resumable agent", domain::LaunchPhase::Stopped, true, true, "恢复会话", false, true},
      {"ended agent", domain::LaunchPhase::Exited, true, false, "恢复方式…", false, true},
  };
  for (const auto& c : cases) {
    protocol::Session s;
    s.launch_id = "L1";
    s.cwd = "/w/tarv-vezu";
    s.title = "修复登录页";
    s.phase = c.phase;
    // A provider id is what makes the session an agent here; the shell rows leave it unset and
    // must not be offered reminders.
    if (c.agent) s.details.provider_id = "claude";
    s.details.can_resume = c.can_resume;
    const auto h = header_session(s, {}, {}, {}, true, "3秒");
    EXPECT_EQ(h.launch_id, "L1") << c.name;
    // With empty lookups passed in, the project name comes from the last part of cwd: /w/tarv-vezu
    // gives tarv-vezu.
    EXPECT_EQ(h.project, "tarv-vezu") << c.name;
    EXPECT_EQ(h.turn_time, "3秒") << c.name;
    EXPECT_EQ(h.restore_label, c.restore) << c.name;
    EXPECT_EQ(h.takes_images, c.images) << c.name;
    EXPECT_EQ(h.offer_reminders, c.reminders) << c.name;
  }
}

}  // namespace
}  // namespace tarv::app::window
