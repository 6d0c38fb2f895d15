// The sidebar's three layouts against a real service, offscreen: one
// project draws one list; a second project turns a wide window's sidebar
// into a projects column beside the session column; the stacked choice puts
// the projects above the sessions, its height dragged and kept across a
// window restart; the activity board takes the sidebar's place. Each is
// compared, light and dark, with its recorded picture.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "keymap/key_map.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "service_test.hpp"
#include "shell/theme.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::program_output;

// The desktop window on the test's service.
struct Shown {
  ui::testing::TestApp t;
  ui::Entity<Desktop> desktop;
  std::optional<ui::testing::TestWindow> w;

  Shown(const fs::path& data_dir, const fs::path& project, const std::string& core) {
    keymap::install(t.app(), data_dir);
    options::Options opts;
    opts.data_dir = data_dir;
    opts.view = options::load_view_file(data_dir);
    opts.cwd = project;
    opts.command = "/bin/sh";
    desktop = Desktop::create(t.app(), opts);
    desktop.update([&](Desktop& d, ui::Context<Desktop>&) { d.use_core_executable(core); });
    w.emplace(t.open({1100, 700}, desktop));
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.start(w->window(), cx); });
  }

  bool until(const std::function<bool()>& ready) { return t->run_until(ready, 20000ms); }
  bool shown(const ui::ElementId& id) {
    auto e = w->find(id);
    return e && e->bounds.width > 0;
  }
  std::string text_of(const ui::ElementId& id) {
    auto e = w->find(id);
    return e ? e->text : std::string();
  }
  void command(commands::Command c) {
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(c, cx); });
  }
  // Compares the window, in dark and then light, with the recorded
  // pictures "<name>_dark.png" and "<name>_light.png".
  void looks(const std::string& name) {
    for (const auto appearance : {ui::Appearance::Dark, ui::Appearance::Light}) {
      t.app().set_appearance(appearance);
      const std::uint8_t scheme = appearance == ui::Appearance::Light ? 0 : 1;
      ASSERT_TRUE(until([&] {
        const auto* display = t.app().try_global<theme::Display>();
        return display && display->scheme == scheme;
      }));
      t->advance(ui::Millis(0));
      const std::string look = appearance == ui::Appearance::Light ? "light" : "dark";
      auto golden = ui::testing::compare_golden(
          w->window(), std::string(TARV_E2E_GOLDEN_DIR) + "/" + name + "_" + look + ".png", 24,
          0.01);
      EXPECT_TRUE(golden.ok) << name << " " << look << ": " << golden.message;
    }
  }
};

class SidebarLayouts : public e2e::ServiceTest {
 protected:
  SidebarLayouts() : ServiceTest("desktop-layouts") {}

  void SetUp() override {
    ServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    project_ = root_ / "网站";
    second_ = root_ / "服务端";
    for (const auto& d : {data_dir_, project_, second_}) fs::create_directories(d);
    fs::permissions(data_dir_, fs::perms::owner_all);
    ::setenv("TARV_DATA_DIR", data_dir_.c_str(), 1);
  }

  std::string open_shell(const fs::path& folder) {
    auto out = program_output({core_, "open", "--data-dir", data_dir_.string(), "--cwd",
                               folder.string(), "--", "/bin/sh"});
    auto value = json::parse(out);
    const json::Value* launch = value ? value->find("session") : nullptr;
    launch = launch ? launch->find("launch_id") : nullptr;
    return launch && launch->is_string() ? launch->as_string() : std::string();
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

  fs::path project_, second_;
};

TEST_F(SidebarLayouts, OneListSideBySideStackedAndTheActivityBoard) {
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

    // Browsing the other project with alt shows its (empty) list without
    // selecting anything there; a plain click on the first comes back.
    s.w->click(sidebar::project_row_id(second_.string()), ui::MouseButton::Left,
               ui::Modifiers{.alt = true});
    ASSERT_TRUE(s.until([&] { return !s.shown(sidebar::row_id(first)); }));
    EXPECT_EQ(s.desktop.read().selected_launch().has_value(), true);
    s.w->click(sidebar::project_row_id(project_.string()));
    ASSERT_TRUE(s.until([&] { return s.shown(sidebar::row_id(first)); }));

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

}  // namespace
}  // namespace tarv::app
