#pragma once
// The settings scene's test window: the desktop's root entity offscreen
// against a real service in a private home, data folder and project, with
// the readers the settings tests share (the view, its record once saved,
// a live terminal view, the service's preferences file).

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "keymap/key_map.hpp"
#include "private_environment.hpp"
#include "processes_in.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "settings/settings_view.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::e2e_settings {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr auto wait_long = std::chrono::milliseconds(20000);

using e2e::program_output;

struct TestDesktop {
  TestDesktop(const fs::path& data_dir, const fs::path& cwd, const std::string& core) {
    ui::testing::ensure_qt();
    t.emplace();
    keymap::install(t->app(), data_dir);
    options::Options opts;
    opts.data_dir = data_dir;
    opts.cwd = cwd;
    opts.command = "/bin/sh";
    desktop.emplace(Desktop::create(t->app(), opts));
    desktop->update([&](Desktop& d, ui::Context<Desktop>&) { d.use_core_executable(core); });
    w.emplace(t->open({1100, 700}, *desktop));
    desktop->update([&](Desktop& d, ui::Context<Desktop>& cx) { d.start(w->window(), cx); });
  }
  ~TestDesktop() {
    if (w) w->window().remove();
    if (t) t->run_until_idle();
  }
  const Desktop& d() { return desktop->read(); }
  bool until(const std::function<bool()>& f, std::chrono::milliseconds ms = wait_long) {
    return (*t)->run_until(f, ms);
  }
  const settings::SettingsView* view() {
    const auto& v = d().settings_scene().view();
    return v ? &v->read() : nullptr;
  }
  // The view is idle again and its record says what `done` expects.
  bool saved(const std::function<bool(const protocol::Settings&)>& done) {
    return until([&] { return view() && !view()->busy() && done(view()->settings()); });
  }
  ui::Entity<settings::SettingsView> view_entity() { return *d().settings_scene().view(); }
  std::optional<ui::Entity<terminal::TerminalView>> live(const std::string& launch) {
    return d().terminals().view(launch);
  }

  std::optional<ui::testing::TestApp> t;
  std::optional<ui::Entity<Desktop>> desktop;
  std::optional<ui::testing::TestWindow> w;
};

class SettingsScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* core = std::getenv("TARV_CORE");
    if (!core || !*core) GTEST_SKIP() << "TARV_CORE is not set";
    core_ = core;
    char pattern[] = "/tmp/tarv-settings-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    data_dir_ = root_ / "data";
    project_ = root_ / "project";
    for (const auto& d : {data_dir_, project_}) fs::create_directories(d);
    fs::permissions(data_dir_, fs::perms::owner_all);
    e2e::use_private_environment(root_);
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("PS1", "$ ", 1);
    ::setenv("TARV_DATA_DIR", data_dir_.c_str(), 1);
  }

  void TearDown() override {
    if (root_.empty()) return;
    e2e::end_processes_in(data_dir_);
    std::error_code ignored;
    for (int attempt = 0; attempt < 50 && fs::exists(root_); ++attempt) {
      fs::remove_all(root_, ignored);
      if (fs::exists(root_)) std::this_thread::sleep_for(100ms);
    }
  }

  std::string open_shell(const fs::path& cwd) {
    auto out = program_output(
        {core_, "open", "--data-dir", data_dir_.string(), "--cwd", cwd.string(), "--", "/bin/sh"});
    auto value = json::parse(out);
    if (!value || !value->is_object()) return {};
    const auto* session = value->as_object().find("session");
    if (!session || !session->is_object()) return {};
    const auto* launch = session->as_object().find("launch_id");
    return launch && launch->is_string() ? launch->as_string() : std::string();
  }

  // The stored preferences as the service's own file holds them.
  std::optional<json::Value> stored() {
    std::ifstream in(data_dir_ / "preferences.json");
    if (!in) return std::nullopt;
    auto value = json::parse(std::string((std::istreambuf_iterator<char>(in)), {}));
    if (!value) return std::nullopt;
    return std::move(*value);
  }
  const json::Value* stored_key(const std::optional<json::Value>& file, std::string_view key) {
    return file && file->is_object() ? file->as_object().find(std::string(key)) : nullptr;
  }

  std::string core_;
  fs::path root_, data_dir_, project_;
};

}  // namespace tarv::app::e2e_settings
