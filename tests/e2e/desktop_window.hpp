#pragma once
// What the desktop's end-to-end tests share: a fixture whose service has a
// private data directory and a project folder, the desktop window started
// offscreen on that service, and the comparison of that window with its
// recorded pictures in both appearances.

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "keymap/key_map.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "service_test.hpp"
#include "shell/theme.hpp"
#include "shell/view_state.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::e2e {

// Compares the window, in dark and then light, with the recorded pictures
// "<name>_dark.png" and "<name>_light.png".
inline void looks_as_recorded(ui::testing::TestApp& t, ui::Window& window,
                              const std::string& name) {
  using namespace std::chrono_literals;
  for (const auto appearance : {ui::Appearance::Dark, ui::Appearance::Light}) {
    t.app().set_appearance(appearance);
    const std::uint8_t scheme = appearance == ui::Appearance::Light ? 0 : 1;
    ASSERT_TRUE(t->run_until(
        [&] {
          const auto* display = t.app().try_global<theme::Display>();
          return display && display->scheme == scheme;
        },
        20000ms));
    t.advance(ui::Millis(0));
    const std::string look = appearance == ui::Appearance::Light ? "light" : "dark";
    auto golden = ui::testing::compare_golden(
        window, std::string(TARV_E2E_GOLDEN_DIR) + "/" + name + "_" + look + ".png", 24, 0.01);
    EXPECT_TRUE(golden.ok) << name << " " << look << ": " << golden.message;
  }
}

// The desktop window on a test's service, started in `cwd` with /bin/sh as
// its shell.
struct ShownDesktop {
  ui::testing::TestApp t;
  ui::Entity<app::Desktop> desktop;
  std::optional<ui::testing::TestWindow> w;

  // `saved_view`: the window opens with the layout saved in the data
  // directory, as a restarted window does.
  ShownDesktop(const std::filesystem::path& data_dir, const std::filesystem::path& cwd,
               const std::string& core, ui::Size size, bool saved_view = false) {
    keymap::install(t.app(), data_dir);
    options::Options opts;
    opts.data_dir = data_dir;
    if (saved_view) opts.view = options::load_view_file(data_dir);
    opts.cwd = cwd;
    opts.command = "/bin/sh";
    desktop = app::Desktop::create(t.app(), opts);
    desktop.update(
        [&](app::Desktop& d, ui::Context<app::Desktop>&) { d.use_core_executable(core); });
    w.emplace(t.open(size, desktop));
    desktop.update(
        [&](app::Desktop& d, ui::Context<app::Desktop>& cx) { d.start(w->window(), cx); });
  }

  const app::Desktop& d() { return desktop.read(); }
  bool until(const std::function<bool()>& ready,
             std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    return t->run_until(ready, limit);
  }
  bool shown(const ui::ElementId& id) {
    auto e = w->find(id);
    return e && e->bounds.width > 0;
  }
  void command(app::commands::Command c) {
    desktop.update([&](app::Desktop& d, ui::Context<app::Desktop>& cx) { d.run_command(c, cx); });
  }
  void looks(const std::string& name) { looks_as_recorded(t, w->window(), name); }
};

// A service test for the desktop: a private data directory (mode 0700,
// named by TARV_DATA_DIR) and a project folder the window opens in.
class DesktopTest : public ServiceTest {
 protected:
  explicit DesktopTest(std::string name, std::filesystem::path project = "project")
      : ServiceTest(std::move(name)), project_name_(std::move(project)) {}

  void SetUp() override {
    ServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    project_ = root_ / project_name_;
    for (const auto& d : {data_dir_, project_}) std::filesystem::create_directories(d);
    std::filesystem::permissions(data_dir_, std::filesystem::perms::owner_all);
    ::setenv("TARV_DATA_DIR", data_dir_.c_str(), 1);
  }

  // A command opened from the service's command line in `folder` (which
  // also starts the service): its launch id, or empty.
  std::string open_in(const std::filesystem::path& folder,
                      const std::vector<std::string>& command = {"/bin/sh"}) {
    std::vector<std::string> argv{core_,   "open",          "--data-dir", data_dir_.string(),
                                  "--cwd", folder.string(), "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    auto value = json::parse(program_output(argv));
    const json::Value* launch = value ? value->find("session") : nullptr;
    launch = launch ? launch->find("launch_id") : nullptr;
    return launch && launch->is_string() ? launch->as_string() : std::string();
  }
  std::string open_shell(const std::filesystem::path& folder) { return open_in(folder); }
  std::string open_shell() { return open_in(project_); }

  std::filesystem::path project_;

 private:
  std::filesystem::path project_name_;
};

}  // namespace tarv::e2e
