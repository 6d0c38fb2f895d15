// The desktop window adding projects against a real service, offscreen:
// a folder picked for a new project is saved by the service and becomes
// the current project in the sidebar; a session asked for while no project
// was chosen waits for the folder and then starts there, and its context
// menu opens by keyboard and by mouse; a project row's menu moves,
// renames and removes its project.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "keymap/key_map.hpp"
#include "root/desktop.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProjectsAgainstService : public e2e::DesktopTest {
 protected:
  ProjectsAgainstService() : DesktopTest("desktop-projects", "新项目") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    start_ = root_ / "start";
    fs::create_directories(start_);
  }

  // The window goes before its service: a window still open when the
  // service is ended would connect again and start one that outlives the
  // test.
  void TearDown() override {
    shown_.reset();
    DesktopTest::TearDown();
  }

  // The window opened in a folder that is no project yet.
  ui::testing::TestApp& open() {
    auto& shown = shown_.emplace(data_dir_, start_, core_, ui::Size{1100, 700});
    EXPECT_TRUE(shown.until([&] { return d().synced() && !d().busy(); })) << d().status();
    return shown.t;
  }

  const Desktop& d() { return shown_->d(); }

  bool is_project(const fs::path& folder) {
    for (const auto& ws : d().data().workspaces)
      if (ws.path == folder.string()) return true;
    return false;
  }

  ui::testing::TestWindow& window() { return *shown_->w; }
  ui::Entity<Desktop>& desktop() { return shown_->desktop; }

  fs::path start_;
  std::optional<e2e::ShownDesktop> shown_;
};

TEST_F(ProjectsAgainstService, APickedFolderBecomesTheCurrentProject) {
  auto& t = open();
  ASSERT_TRUE(d().synced());
  t->scripted_dialogs()->script_paths(std::vector<std::string>{project_.string()});
  window().press("cmd-n");  // 添加项目文件夹
  ASSERT_EQ(t->scripted_dialogs()->path_prompts().size(), 1u);
  EXPECT_EQ(t->scripted_dialogs()->path_prompts()[0].prompt, "选择项目目录");
  EXPECT_TRUE(t->scripted_dialogs()->path_prompts()[0].directories);
  ASSERT_TRUE(t->run_until([&] { return is_project(project_) && !d().busy(); }, 20000ms))
      << d().status();
  EXPECT_EQ(d().status(), "保存项目已完成。");
  EXPECT_EQ(d().options().cwd, project_);
  // No launch waited for it: nothing was started.
  EXPECT_TRUE(d().data().sessions.empty());
  // The sidebar lists it under its own name.
  ASSERT_TRUE(t->run_until(
      [&] {
        auto sidebar = window().find("sidebar");
        return sidebar && sidebar->text.find("新项目") != std::string::npos;
      },
      20000ms))
      << (window().find("sidebar") ? window().get("sidebar").text : std::string("no sidebar"));
}

TEST_F(ProjectsAgainstService, ASessionAskedForBeforeItsProjectStartsThereOnceAdded) {
  auto& t = open();
  ASSERT_TRUE(d().synced());
  t->scripted_dialogs()->script_paths(std::vector<std::string>{project_.string()});
  desktop().update([](Desktop& d, ui::Context<Desktop>& cx) {
    d.mutations().open(Desktop::mutation_host(), d,
                       {d.options().command, d.options().args, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt},
                       cx);
  });
  ASSERT_EQ(t->scripted_dialogs()->path_prompts().size(), 1u);
  ASSERT_TRUE(t->run_until(
      [&] {
        const auto& sessions = d().data().sessions;
        return sessions.size() == 1 && sessions[0].cwd == project_.string() &&
               d().selected_launch() == sessions[0].launch_id;
      },
      20000ms))
      << d().status();
  EXPECT_TRUE(is_project(project_));
  EXPECT_FALSE(is_project(start_));
  const auto launch = d().data().sessions[0].launch_id;

  // Its menu by keyboard: Shift+F10 opens it, Escape closes it, and an
  // entry chosen with the arrows and Enter runs and closes it.
  t.run_until_idle();
  window().press("shift-f10");
  auto menu = window().find("context-menu");
  ASSERT_TRUE(menu);
  EXPECT_NE(menu->text.find("重命名…"), std::string::npos) << menu->text;
  EXPECT_NE(menu->text.find("结束运行…"), std::string::npos) << menu->text;
  window().press("escape");
  EXPECT_FALSE(window().find("context-menu"));
  window().press("shift-f10");
  ASSERT_TRUE(window().find("context-menu"));
  window().press("down");
  window().press("enter");
  t.run_until_idle();
  EXPECT_FALSE(window().find("context-menu"));

  // And by mouse: a right click on its sidebar row; an entry of another
  // owner answers in words.
  ASSERT_TRUE(
      t->run_until([&] { return window().find(sidebar::row_id(launch)).has_value(); }, 20000ms));
  window().click(sidebar::row_id(launch), ui::MouseButton::Right);
  ASSERT_TRUE(window().find("context-menu"));
  EXPECT_NE(window().get("context-menu").text.find("在文件管理器中显示"), std::string::npos);
  window().press("escape");
  EXPECT_FALSE(window().find("context-menu"));
}

// The project rows' context menu: by mouse it moves a project in the
// order and removes one after the question; by keyboard (Tab to the row,
// Shift+F10, arrows, Enter, Escape) it renames one. Each reaches the
// service, and the window shows what the service then holds.
TEST_F(ProjectsAgainstService, AProjectRowsMenuMovesRenamesAndRemovesIt) {
  auto& t = open();
  ASSERT_TRUE(d().synced());
  const auto second = root_ / "第二项目";
  fs::create_directories(second);
  for (const auto& folder : {project_, second}) {
    t->scripted_dialogs()->script_paths(std::vector<std::string>{folder.string()});
    window().press("cmd-n");  // 添加项目文件夹
    ASSERT_TRUE(t->run_until([&] { return is_project(folder) && !d().busy(); }, 20000ms))
        << d().status();
  }
  const auto place = [&](const fs::path& folder) {
    const auto& all = d().data().workspaces;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].path == folder.string()) return static_cast<int>(i);
    return -1;
  };
  // The sidebar's row of a project, found by the name it shows.
  const auto row = [&](std::string_view name) -> std::optional<ui::ElementId> {
    for (const auto& ws : d().data().workspaces) {
      auto found = window().find(sidebar::project_row_id(ws.path));
      if (found && found->text.find(name) != std::string::npos) return found->id;
    }
    return std::nullopt;
  };
  // Clicks the open menu's entry with that label.
  const auto choose = [&](std::string_view label) {
    for (std::int64_t i = 0; i < 40; ++i) {
      auto found = window().find(ui::ElementId("menu", i));
      if (found && found->text == label) {
        window().click(found->id);
        t.run_until_idle();
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(t->run_until([&] { return row("新项目") && row("第二项目"); }, 20000ms));

  // By mouse: the first project offers to go down, not up; choosing it
  // moves it below the second at the service.
  const auto* upper = place(project_) < place(second) ? &project_ : &second;
  const auto* lower = upper == &project_ ? &second : &project_;
  const auto upper_name = upper->filename().string();
  window().click(*row(upper_name), ui::MouseButton::Right);
  auto menu = window().find("context-menu");
  ASSERT_TRUE(menu);
  for (const auto* label : {"在此项目新建会话…", "重命名项目…", "添加常用命令…",
                            "在文件管理器中显示", "复制路径", "下移", "移除项目…"})
    EXPECT_NE(menu->text.find(label), std::string::npos) << label << " in " << menu->text;
  EXPECT_EQ(menu->text.find("上移"), std::string::npos) << menu->text;
  ASSERT_TRUE(choose("下移"));
  EXPECT_FALSE(window().find("context-menu"));
  ASSERT_TRUE(t->run_until([&] { return place(*upper) > place(*lower) && !d().busy(); }, 20000ms))
      << d().status();

  // By keyboard: Tab reaches the row, Shift+F10 opens its menu, Escape
  // closes it; the second entry chosen with the arrows and Enter renames.
  const auto target = *row(upper_name);
  bool focused = false;
  for (int i = 0; i < 40 && !focused; ++i) {
    window().press("tab");
    focused = window().get(target).focused;
  }
  ASSERT_TRUE(focused);
  window().press("shift-f10");
  ASSERT_TRUE(window().find("context-menu"));
  EXPECT_NE(window().get("context-menu").text.find("上移"), std::string::npos);
  window().press("escape");
  EXPECT_FALSE(window().find("context-menu"));
  // Escape gives the focus back to the selected terminal: Tab to the row again.
  focused = false;
  for (int i = 0; i < 40 && !focused; ++i) {
    window().press("tab");
    focused = window().get(target).focused;
  }
  ASSERT_TRUE(focused);
  window().press("shift-f10");
  ASSERT_TRUE(window().find("context-menu"));
  window().press("down");
  window().press("down");
  window().press("enter");
  t.run_until_idle();
  EXPECT_FALSE(window().find("context-menu"));
  ASSERT_EQ(d().rename_editor().project(), std::optional(upper->string()));
  window().press("cmd-a");
  window().type("改过名的项目");
  window().press("enter");
  ASSERT_TRUE(t->run_until(
      [&] {
        const auto at = place(*upper);
        return at >= 0 && d().data().workspaces[std::size_t(at)].title == "改过名的项目" &&
               row("改过名的项目");
      },
      20000ms))
      << d().status();

  // Removing asks first; agreeing removes the project at the service.
  ASSERT_TRUE(t->run_until(
      [&] {
        const auto at = place(*lower);
        return at >= 0 && d().data().workspaces[std::size_t(at)].session_count.has_value();
      },
      20000ms));
  // This time through the row's project-actions button.
  ASSERT_TRUE(row(lower->filename().string()));
  window().click("workspace-more-" + lower->string());
  ASSERT_TRUE(window().find("context-menu"));
  const auto asked = t->scripted_dialogs()->prompts().size();
  ASSERT_TRUE(choose("移除项目…"));
  ASSERT_TRUE(
      t->run_until([&] { return t->scripted_dialogs()->prompts().size() > asked; }, 20000ms))
      << d().status();
  ASSERT_TRUE(t->scripted_dialogs()->answer_open(1));
  ASSERT_TRUE(t->run_until([&] { return !is_project(*lower) && !d().busy(); }, 20000ms))
      << d().status();
  EXPECT_TRUE(is_project(*upper));
}

}  // namespace
}  // namespace tarv::app
