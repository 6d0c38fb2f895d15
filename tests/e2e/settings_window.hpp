#pragma once
// The settings scene's test window: the desktop's test window with the
// readers the settings tests share (the view, its record once saved, a
// live terminal view, the service's preferences file).

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "settings/settings_view.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::e2e_settings {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr auto wait_long = std::chrono::milliseconds(20000);

using e2e::program_output;

struct TestDesktop : e2e::ShownDesktop {
  TestDesktop(const fs::path& data_dir, const fs::path& cwd, const std::string& core)
      : ShownDesktop(data_dir, cwd, core, {1100, 700}) {}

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
};

class SettingsScene : public e2e::DesktopTest {
 protected:
  SettingsScene() : DesktopTest("settings-e2e") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    use_plain_shell();
  }

  // The stored preferences as the service's own file holds them.
  std::optional<json::Value> stored() {
    auto value = json::parse(preferences_file());
    if (!value) return std::nullopt;
    return std::move(*value);
  }
  const json::Value* stored_key(const std::optional<json::Value>& file, std::string_view key) {
    return file && file->is_object() ? file->as_object().find(std::string(key)) : nullptr;
  }
};

}  // namespace tarv::app::e2e_settings
