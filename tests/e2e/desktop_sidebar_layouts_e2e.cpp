// The sidebar's frame against a real service, offscreen: one
// project draws one list; a second project turns a wide window's sidebar
// into a projects column beside the session column; the stacked choice puts
// the projects above the sessions, its height dragged and kept across a
// window restart; the activity board takes the sidebar's place. Each is
// compared, light and dark, with its recorded picture. Sessions and
// projects dragged into a new order keep it at the service across a window
// restart.

#include <signal.h>
#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "keymap/key_map.hpp"
#include "processes_in.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "service_test.hpp"
#include "shell/theme.hpp"
#include "sidebar/project_choice.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/session_list.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/sidebar_view.hpp"
#include "sidebar/worktrees.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::processes_in;
using e2e::program_output;

// The desktop window on the test's service, with the layout it saved.
struct Shown : e2e::ShownDesktop {
  Shown(const fs::path& data_dir, const fs::path& project, const std::string& core,
        ui::Size size = {1100, 700})
      : ShownDesktop(data_dir, project, core, size, true) {}

  std::string text_of(const ui::ElementId& id) {
    auto e = w->find(id);
    return e ? e->text : std::string();
  }
};

class SidebarFrame : public e2e::DesktopTest {
 protected:
  SidebarFrame() : DesktopTest("desktop-sidebar-frame", "网站") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    second_ = root_ / "服务端";
    fs::create_directories(second_);
  }

  bool add_project(const fs::path& folder) {
    json::Object params;
    params.set("cwd", json::Value(folder.string()));
    params.set("caller_id", json::Value("e2e"));
    params.set("request_id", json::Value("add-" + folder.filename().string()));
    auto out = program_output({core_, "rpc", "workspace.upsert",
                               json::to_text(json::Value(std::move(params))), "--data-dir",
                               data_dir_.string()});
    auto value = json::parse(out);
    return value && value->is_object() && !value->as_object().contains("error");
  }

  fs::path second_;
};

TEST_F(SidebarFrame, OneListSideBySideStackedAndTheActivityBoard) {
  const auto first = open_shell(project_);
  const auto other = open_shell(project_);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(other.empty());
  ui::testing::ensure_qt();
  {
    Shown s(data_dir_, project_, core_);
    ASSERT_TRUE(s.until([&] {
      return s.desktop.read().synced() && s.shown(sidebar::row_id(first)) &&
             s.shown(sidebar::row_id(other)) && s.desktop.read().selected_launch();
    })) << s.desktop.read().status();

    // One project: one list with the bar of the project in view and its count.
    EXPECT_FALSE(s.shown("sidebar-projects-scroll"));
    EXPECT_FALSE(s.shown("open-launcher"));
    EXPECT_TRUE(s.shown("add-workspace"));
    EXPECT_EQ(s.w->get("sidebar-active-project").bounds.height, 32);
    EXPECT_NE(s.text_of("sidebar-active-project-title").find("网站"), std::string::npos);
    EXPECT_NE(s.text_of("sidebar-active-project-title").find("2"), std::string::npos);
    EXPECT_EQ(s.text_of("quick-access").find("搜索会话、项目和命令"), 0u)
        << s.text_of("quick-access");
    s.looks("sidebar_single");

    // A second project in a wide window: the projects column beside the
    // sessions, its rows counting each project's sessions.
    ASSERT_TRUE(add_project(second_));
    ASSERT_TRUE(s.until([&] {
      return s.shown(sidebar::project_row_id(second_.string())) &&
             s.shown("sidebar-projects-col-handle");
    }));
    EXPECT_EQ(s.w->get("sidebar-active-project").bounds.height, 44);
    EXPECT_EQ(s.text_of("sidebar-projects-label"), "项目2");
    EXPECT_NE(s.w->get(sidebar::project_row_id(project_.string())).label.find("2 个会话"),
              std::string::npos);
    // A session column under 236 px has the short search text.
    EXPECT_EQ(s.text_of("quick-access").find("搜索会话和项目"), 0u) << s.text_of("quick-access");
    s.looks("sidebar_side_by_side");

    // Browsing the other project with alt: with nothing in it to browse it
    // becomes the current project, showing its empty state; a plain click
    // on the first comes back to the session last shown there.
    s.w->click(sidebar::project_row_id(second_.string()), ui::MouseButton::Left,
               ui::Modifiers{.alt = true});
    ASSERT_TRUE(s.until([&] { return !s.shown(sidebar::row_id(first)); }));
    EXPECT_FALSE(s.desktop.read().selected_launch().has_value());
    EXPECT_EQ(s.desktop.read().options().cwd, second_);
    s.w->click(sidebar::project_row_id(project_.string()));
    ASSERT_TRUE(s.until([&] { return s.shown(sidebar::row_id(first)); }));
    EXPECT_TRUE(s.desktop.read().selected_launch().has_value());

    // Stacked: the projects above the sessions; its handle sets the height.
    s.command(commands::SetSidebarLayout{2});
    ASSERT_TRUE(s.until([&] { return s.shown("sidebar-projects-split-handle"); }));
    EXPECT_EQ(s.w->get("sidebar-projects-area").bounds.height, 240);
    s.looks("sidebar_stacked");
    const auto handle = s.w->get("sidebar-projects-split-handle").bounds;
    const ui::Point from{handle.x + handle.width / 2, handle.y + handle.height / 2};
    s.w->mouse_move(from);
    s.w->mouse_down(from);
    s.w->mouse_move({from.x, from.y - 80}, ui::MouseButton::Left);
    s.w->mouse_up({from.x, from.y - 80});
    ASSERT_TRUE(s.until([&] {
      const float h = s.w->get("sidebar-projects-area").bounds.height;
      return h < 200 && h >= 116;
    })) << s.w->get("sidebar-projects-area").bounds.height;

    // The activity board takes the sidebar's place.
    s.command(commands::ToggleActivity{});
    ASSERT_TRUE(s.until([&] { return !s.shown("sidebar-projects-split-handle"); }));
    s.looks("activity_board");
    s.command(commands::ToggleActivity{});
    ASSERT_TRUE(s.until([&] { return s.shown("sidebar-projects-split-handle"); }));
  }
  // A new window keeps the stacked choice and the dragged height.
  Shown again(data_dir_, project_, core_);
  ASSERT_TRUE(again.until([&] {
    return again.desktop.read().synced() && again.shown("sidebar-projects-split-handle");
  }));
  const float h = again.w->get("sidebar-projects-area").bounds.height;
  EXPECT_LT(h, 200);
  EXPECT_GE(h, 116);
}

// The launches drawn in the session list, top to bottom.
std::vector<std::string> drawn(Shown& s, const std::vector<std::string>& launches) {
  std::vector<std::pair<float, std::string>> at;
  for (const auto& l : launches)
    if (auto e = s.w->find(sidebar::row_id(l)); e && e->bounds.width > 0)
      at.emplace_back(e->bounds.y, l);
  std::sort(at.begin(), at.end());
  std::vector<std::string> out;
  for (auto& [_, l] : at) out.push_back(l);
  return out;
}

// The project rows drawn, top to bottom, by folder.
std::vector<std::string> drawn_projects(Shown& s, const std::vector<fs::path>& folders) {
  std::vector<std::pair<float, std::string>> at;
  for (const auto& f : folders)
    if (auto e = s.w->find(sidebar::project_row_id(f.string())); e && e->bounds.width > 0)
      at.emplace_back(e->bounds.y, f.string());
  std::sort(at.begin(), at.end());
  std::vector<std::string> out;
  for (auto& [_, f] : at) out.push_back(f);
  return out;
}

// Drags row `from` to the upper (before) or lower (after) quarter of `to`.
void drag_onto(Shown& s, const ui::ElementId& from, const ui::ElementId& to, bool after) {
  const auto a = s.w->get(from).bounds;
  const auto b = s.w->get(to).bounds;
  s.w->drag({a.x + a.width / 2, a.y + a.height / 2},
            {b.x + b.width / 2, b.y + b.height * (after ? 0.75f : 0.25f)}, 12);
}

TEST_F(SidebarFrame, SessionsAndProjectsDraggedIntoANewOrderKeepItAfterARestart) {
  std::vector<std::string> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(open_shell(project_));
  for (const auto& r : rows) ASSERT_FALSE(r.empty());
  // Only registered projects are reordered.
  ASSERT_TRUE(add_project(project_));
  ASSERT_TRUE(add_project(second_));
  ui::testing::ensure_qt();
  std::vector<std::string> sessions_after, projects_after;
  {
    Shown s(data_dir_, project_, core_);
    ASSERT_TRUE(s.until([&] {
      return s.desktop.read().synced() && drawn(s, rows).size() == 3 &&
             drawn_projects(s, {project_, second_}).size() == 2;
    })) << s.desktop.read().status();
    const auto before = drawn(s, rows);
    // The last row dragged above the first comes first.
    drag_onto(s, sidebar::row_id(before[2]), sidebar::row_id(before[0]), false);
    sessions_after = {before[2], before[0], before[1]};
    ASSERT_TRUE(s.until([&] { return drawn(s, rows) == sessions_after; }))
        << s.desktop.read().status();
    // The drop line is gone with the drop.
    EXPECT_FALSE(s.w->find("drop-line"));
    // A drop while the last one is still out is refused and taken back:
    // the project is dragged once the service has the sessions' order.
    ASSERT_TRUE(s.until([&] { return !s.desktop.read().busy(); }));

    // The first project dragged below the second.
    const auto projects = drawn_projects(s, {project_, second_});
    drag_onto(s, sidebar::project_row_id(projects[0]), sidebar::project_row_id(projects[1]), true);
    projects_after = {projects[1], projects[0]};
    ASSERT_TRUE(s.until([&] {
      return drawn_projects(s, {project_, second_}) == projects_after;
    })) << s.desktop.read().status();
    // Both orders reached the service before the window closes.
    ASSERT_TRUE(s.until([&] {
      const auto& ws = s.desktop.read().data().workspaces;
      return ws.size() == 2 && ws[0].path == projects_after[0] && !s.desktop.read().busy();
    }));
    s.t->run_until_idle();
  }
  Shown again(data_dir_, project_, core_);
  ASSERT_TRUE(again.until([&] {
    return again.desktop.read().synced() && drawn(again, rows).size() == 3 &&
           drawn_projects(again, {project_, second_}).size() == 2;
  }));
  EXPECT_EQ(drawn(again, rows), sessions_after);
  EXPECT_EQ(drawn_projects(again, {project_, second_}), projects_after);
}

// The palette's "在侧栏定位当前会话" places the selected row 35% of the
// way down the session list; the project's reveal shows its top again.
TEST_F(SidebarFrame, LocatingTheCurrentSessionPlacesItsRowAThirdOfTheWayDown) {
  std::vector<std::string> rows;
  for (int i = 0; i < 16; ++i) rows.push_back(open_shell(project_));
  for (const auto& r : rows) ASSERT_FALSE(r.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_, {900, 420});
  ASSERT_TRUE(
      s.until([&] { return s.desktop.read().synced() && s.shown(sidebar::row_id(rows[15])); }));
  // Every row listed, more than the list holds.
  s.command(commands::ToggleMoreRows{project_.string()});
  ASSERT_TRUE(s.until([&] { return s.d().data().sessions.size() == 16; }));
  s.t.advance(ui::Millis(0));
  const auto list = [&] { return s.w->get("sidebar-list").bounds; };
  const auto top_in_list = [&](const std::string& launch) -> std::optional<float> {
    auto row = s.w->find(sidebar::row_id(launch));
    if (!row || row->bounds.width <= 0) return std::nullopt;
    return row->bounds.y - list().y;
  };
  // The newest rows come first: the first one past the list's end, with
  // rows enough below it that the list's end does not hold it lower.
  ASSERT_TRUE(s.until([&] { return s.shown(sidebar::row_id(rows[15])); }));
  std::string target;
  const auto below_the_end = [&](const std::string& launch) {
    auto top = top_in_list(launch);
    return !top || *top + 32 > list().height;
  };
  for (auto it = rows.rbegin(); it != rows.rend() && target.empty(); ++it)
    if (below_the_end(*it)) target = *it;
  ASSERT_FALSE(target.empty());
  ASSERT_GE(std::ranges::find(rows, target) - rows.begin(), 4) << "too few rows below it";
  s.command(commands::SelectSession{target});
  s.command(commands::RevealSelected{});
  // Not the least distance: 35% of the way down the room below the 4 px
  // margin, the row's own height left out.
  const float placed = 4 + 0.35f * (list().height - 4 - 32);
  ASSERT_TRUE(s.until([&] {
    auto top = top_in_list(target);
    return top && std::abs(*top - placed) < 1.5f;
  })) << (top_in_list(target) ? *top_in_list(target) : -1)
      << " wanted " << placed;
  // Shown whole, a second reveal leaves it where it is.
  s.command(commands::RevealSelected{});
  s.t.advance(ui::Millis(0));
  ASSERT_TRUE(top_in_list(target));
  EXPECT_NEAR(*top_in_list(target), placed, 1.5f);

  // The project's own reveal shows the top of its sessions again.
  const auto first_before = top_in_list(rows[15]);
  ASSERT_TRUE(!first_before || *first_before < 0);
  s.command(commands::SelectProject{project_.string()});
  ASSERT_TRUE(s.until([&] {
    auto top = top_in_list(rows[15]);
    return top && *top >= 0 && *top < 32;
  })) << (top_in_list(rows[15]) ? *top_in_list(rows[15]) : -1);

  // A notification's run, opened just now and perhaps not in the list
  // yet, is selected and its row (the newest, at the top) brought into
  // view once it is there.
  s.command(commands::SelectSession{target});
  s.command(commands::RevealSelected{});
  ASSERT_TRUE(s.until([&] {
    auto top = top_in_list(target);
    return top && std::abs(*top - placed) < 1.5f;
  }));
  std::string session;
  const auto fresh = open_in(project_, {"/bin/sh"}, &session);
  ASSERT_FALSE(fresh.empty());
  const auto hello = s.d().client()->hello();
  ASSERT_TRUE(hello);
  s.desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
    d.navigation_arrived(protocol::Navigation{"", {hello->host_id, session, fresh, 0}}, cx);
  });
  ASSERT_TRUE(s.until([&] {
    auto top = top_in_list(fresh);
    return s.d().selected_launch() == fresh && top && *top >= 0 && *top < 32;
  })) << s.d().status();
}

// A registered project without sessions offers one: its row opens the
// agents to start in that folder.
TEST_F(SidebarFrame, AProjectWithoutSessionsOffersToStartOne) {
  ASSERT_TRUE(add_project(project_));
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  const auto empty = sidebar::empty_project_id(project_.string());
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.shown(empty); })) << s.d().status();
  EXPECT_EQ(s.w->get(empty).text, "暂无会话 · 新建");
  EXPECT_EQ(s.w->get(empty).label, "暂无会话，在此项目新建会话");
  s.w->click(empty);
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  EXPECT_EQ(s.d().palette_state().target_folder, project_.string());
}

// A worktree from a purpose: the project menu's "新建工作副本…" opens the
// purpose input under the project's rows; a purpose submitted while the
// service is away stays in the input with the reason; once connected again
// Enter builds the worktree, which the sidebar lists, and the palette
// offers the agents to start in it; its header's menu removes it; one
// made outside the program is adopted, and cleaned up with the rest.
TEST_F(SidebarFrame, AWorktreeIsBuiltFromAPurposeThatWaitsOutADisconnection) {
  const auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/git", "-C", project_.string()});
    return program_output(args);
  };
  git({"init", "-q", "-b", "main"});
  git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "0"});
  ASSERT_TRUE(fs::exists(project_ / ".git"));
  ASSERT_TRUE(add_project(project_));
  ui::testing::ensure_qt();
  // The window starts the service through a gate that holds it back while
  // a hold file exists: the disconnection lasts as long as the test needs,
  // however fast the service comes back and however slow the window is.
  const auto hold = root_ / "hold-service";
  const auto gate = root_ / "service-gate";
  {
    std::ofstream script(gate);
    script << "#!/bin/sh\nwhile [ -e '" << hold.string() << "' ]; do sleep 0.05; done\nexec '"
           << core_ << "' \"$@\"\n";
  }
  fs::permissions(gate, fs::perms::owner_all);
  Shown s(data_dir_, project_, gate.string());
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && !s.desktop.read().data().workspaces.empty();
  })) << s.desktop.read().status();
  const auto id = s.desktop.read().data().workspaces.front().id;
  s.command(commands::StartWorktree{id});
  ASSERT_TRUE(s.until([&] { return s.shown("worktree-purpose-input"); }))
      << s.desktop.read().status();
  EXPECT_NE(s.text_of("worktree-purpose-box").find(sidebar::purpose_caption), std::string::npos)
      << s.text_of("worktree-purpose-box");
  // A press outside the box closes it without building anything, and what
  // was typed goes with it.
  s.w->type("半句");
  s.w->click("version");
  ASSERT_TRUE(s.until([&] { return !s.shown("worktree-purpose-input"); }));
  EXPECT_TRUE(s.d().data().worktrees.empty());
  s.command(commands::StartWorktree{id});
  ASSERT_TRUE(s.until([&] { return s.shown("worktree-purpose-input"); }));
  EXPECT_EQ(s.text_of("worktree-purpose-input").find("半句"), std::string::npos);
  // Pressing inside the box, on its caption, keeps it open.
  s.w->click("worktree-purpose-box");
  s.t.advance(ui::Millis(0));
  ASSERT_TRUE(s.shown("worktree-purpose-input"));
  s.w->click("worktree-purpose-input");
  s.w->type("修复登录");

  // The service goes away: Enter keeps the purpose and says why.
  auto services = processes_in("serve", data_dir_);
  ASSERT_EQ(services.size(), 1u);
  std::ofstream(hold).put('1');
  ::kill(services[0], SIGKILL);
  ASSERT_TRUE(s.until([&] {
    const auto& c = s.desktop.read().client();
    return !c || c->connection_state() != client::ConnectionState::Ready;
  }));
  s.w->click("worktree-purpose-input");
  s.w->press("enter");
  // The window's own word of the lost connection may come in after the
  // Enter and take the status line; the purpose stays either way.
  const auto& said = s.desktop.read().status();
  EXPECT_TRUE(said == sidebar::purpose_offline_text || said.starts_with("正在恢复后台连接") ||
              said.starts_with("后台连接已断开"))
      << said;
  ASSERT_TRUE(s.shown("worktree-purpose-input"));

  // Connected again, the same Enter builds it from the text kept.
  fs::remove(hold);
  ASSERT_TRUE(s.until([&] {
    const auto& c = s.desktop.read().client();
    return c && c->connection_state() == client::ConnectionState::Ready &&
           s.desktop.read().synced();
  }));
  s.w->click("worktree-purpose-input");
  s.w->press("enter");
  ASSERT_TRUE(s.until([&] {
    const auto& wts = s.desktop.read().data().worktrees;
    return !wts.empty() && wts.front().purpose == "修复登录" &&
           s.desktop.read().status().starts_with("已建好工作副本「修复登录」");
  })) << s.desktop.read().status();
  EXPECT_FALSE(s.shown("worktree-purpose-input"));
  const auto path = s.desktop.read().data().worktrees.front().path;
  EXPECT_TRUE(fs::exists(path));
  ASSERT_TRUE(s.until([&] { return s.shown("worktree-" + path); }));
  EXPECT_TRUE(s.desktop.read().palette_state().open);
  EXPECT_EQ(s.desktop.read().palette_state().target_folder, path);

  // Its header's menu copies its path and says whose it was.
  s.w->press("escape");
  ASSERT_FALSE(s.desktop.read().palette_state().open);
  s.w->click("worktree-" + path, ui::MouseButton::Right);
  ASSERT_TRUE(s.w->find("context-menu"));
  bool copied = false;
  for (std::int64_t i = 0; i < 10 && !copied; ++i)
    if (auto e = s.w->find(ui::ElementId("menu", i)); e && e->text == "复制路径") {
      s.w->click(e->id);
      copied = true;
    }
  ASSERT_TRUE(copied);
  EXPECT_EQ(s.desktop.read().status(), "已复制工作副本路径");
  EXPECT_EQ(s.t.app().read_from_clipboard().value_or(""), path);

  // Its header's menu removes it after saying what that takes.
  s.w->click("worktree-" + path, ui::MouseButton::Right);
  ASSERT_TRUE(s.w->find("context-menu"));
  bool chosen = false;
  for (std::int64_t i = 0; i < 10 && !chosen; ++i)
    if (auto e = s.w->find(ui::ElementId("menu", i)); e && e->text == "移除工作副本…") {
      s.w->click(e->id);
      chosen = true;
    }
  ASSERT_TRUE(chosen);
  auto& dialogs = *s.t->scripted_dialogs();
  ASSERT_TRUE(s.until([&] { return !dialogs.prompts().empty(); })) << s.desktop.read().status();
  EXPECT_EQ(dialogs.prompts().back().message, "移除工作副本「修复登录」？");
  EXPECT_EQ(dialogs.prompts().back().answers.front(), "取消");
  ASSERT_TRUE(dialogs.answer_open(1));
  // The list may change before the reply that says so arrives.
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().data().worktrees.empty() &&
           s.desktop.read().status().starts_with("工作副本已移除");
  })) << s.desktop.read().status();
  EXPECT_FALSE(fs::exists(path));

  // One made outside the program is offered from the project menu's
  // "接入已有副本…" and recorded once picked.
  const auto outside = (root_ / "outside").string();
  git({"worktree", "add", "-q", "-b", "outside", outside});
  ASSERT_TRUE(fs::exists(outside));
  s.command(commands::ForeignWorktrees{id});
  ASSERT_TRUE(s.until([&] { return s.w->find("context-menu").has_value(); }))
      << s.desktop.read().status();
  chosen = false;
  for (std::int64_t i = 0; i < 10 && !chosen; ++i)
    if (auto e = s.w->find(ui::ElementId("menu", i)); e && e->text.starts_with("outside　")) {
      s.w->click(e->id);
      chosen = true;
    }
  ASSERT_TRUE(chosen) << s.w->get("context-menu").text;
  ASSERT_TRUE(s.until([&] {
    const auto& wts = s.desktop.read().data().worktrees;
    return wts.size() == 1 && wts.front().branch == "outside" &&
           s.desktop.read().status().starts_with("已接入工作副本");
  })) << s.desktop.read().status();

  // "清理工作副本…" removes what can go without loss, after asking.
  const auto asked = dialogs.prompts().size();
  s.command(commands::CleanWorktrees{id});
  ASSERT_TRUE(s.until([&] { return dialogs.prompts().size() > asked; }))
      << s.desktop.read().status();
  EXPECT_EQ(dialogs.prompts().back().message, "清理 1 个工作副本？");
  ASSERT_TRUE(dialogs.answer_open(1));
  ASSERT_TRUE(s.until([&] { return s.desktop.read().status() == "清理了 1 个工作副本。"; }))
      << s.desktop.read().status();
  EXPECT_FALSE(fs::exists(outside));
}

// An agent chosen for a worktree starts in the worktree's folder: the
// folder is a known place, so the window never asks for a project first.
TEST_F(SidebarFrame, AnAgentChosenForAWorktreeStartsThereWithoutAskingForAFolder) {
  const auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/git", "-C", project_.string()});
    return program_output(args);
  };
  git({"init", "-q", "-b", "main"});
  git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "0"});
  // A stand-in agent where the service's launcher looks for it.
  const fs::path agent = fs::path(std::getenv("HOME")) / ".local/bin/claude";
  fs::create_directories(agent.parent_path());
  {
    std::ofstream out(agent);
    out << "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; fi\n"
           "exec /bin/sh\n";
  }
  fs::permissions(agent, fs::perms::owner_all);
  ASSERT_TRUE(add_project(project_));
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && !s.d().data().workspaces.empty(); }))
      << s.d().status();
  s.command(commands::StartWorktree{s.d().data().workspaces.front().id});
  ASSERT_TRUE(s.until([&] { return s.shown("worktree-purpose-input"); })) << s.d().status();
  s.w->click("worktree-purpose-input");
  s.w->type("fix login");
  s.w->press("enter");
  ASSERT_TRUE(s.until([&] { return !s.d().data().worktrees.empty(); })) << s.d().status();
  const auto copy = s.d().data().worktrees.front().path;
  // The palette that opens for the new worktree starts its agent there.
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  ASSERT_EQ(s.d().palette_state().target_folder, copy);
  s.command(commands::StartAgent{"claude-code"});
  EXPECT_NE(s.d().status(), project_choice::waiting_agent_text);
  ASSERT_TRUE(s.until([&] {
    const auto* selected = s.d().selected_session();
    return selected && selected->cwd == copy;
  })) << s.d().status();
  EXPECT_TRUE(s.t->scripted_dialogs()->path_prompts().empty());
  EXPECT_TRUE(std::ranges::any_of(s.d().data().sessions,
                                  [&](const protocol::Session& x) { return x.cwd == copy; }));
}

}  // namespace
}  // namespace tarv::app
