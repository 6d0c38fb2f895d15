#pragma once
// What the desktop's end-to-end tests share: a fixture whose service has a
// private data directory and a project folder, the desktop window started
// offscreen on that service, and the comparison of that window with its
// recorded pictures in both appearances.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "snippets/snippet_store.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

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
    const auto path = std::string(TARV_E2E_GOLDEN_DIR) + "/" + name + "_" + look + ".png";
    // The service answers in its own time: a reply a loaded machine holds
    // back (a status, a list) can still change the window after it went
    // idle. The window paints only when it asks, so a view that forgot to
    // ask still never matches; one whose news was late matches once it came.
    auto golden = ui::testing::compare_golden(window, path, 24, 0.01);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!golden.ok && std::chrono::steady_clock::now() < until) {
      t->run_until([] { return false; }, 50ms);
      golden = ui::testing::compare_golden(window, path, 24, 0.01);
    }
    EXPECT_TRUE(golden.ok) << name << " " << look << ": " << golden.message;
  }
}

// Moves a test window's clock on as far as real time has gone since the
// last step (or since it was made), never further: the window's timers
// (a typed command waiting for the shell to settle, its give-up) then
// measure the programs they wait for, not the turns of the test's loop.
class RealPace {
 public:
  explicit RealPace(ui::testing::TestApp& t) : t_(t) {}
  void keep() {
    const auto now = std::chrono::steady_clock::now();
    const auto gone = std::chrono::duration_cast<std::chrono::milliseconds>(now - at_);
    if (gone.count() <= 0) return;
    at_ += gone;
    t_.advance(ui::Millis(gone.count()));
  }

 private:
  ui::testing::TestApp& t_;
  std::chrono::steady_clock::time_point at_ = std::chrono::steady_clock::now();
};

// The desktop window on a test's service, started in `cwd` with /bin/sh as
// its shell.
struct ShownDesktop {
  ui::testing::TestApp t;
  ui::Entity<app::Desktop> desktop;
  std::optional<ui::testing::TestWindow> w;

  // `saved_view`: the window opens with the layout saved in the data
  // directory, as a restarted window does.
  ShownDesktop(const std::filesystem::path& data_dir, const std::filesystem::path& cwd,
               const std::string& core, ui::Size size = {1200, 760}, bool saved_view = false)
      : ShownDesktop(plain_options(data_dir, cwd, saved_view), core, size) {}

  // The window started with options of the test's own.
  ShownDesktop(const options::Options& opts, const std::string& core, ui::Size size = {1200, 760}) {
    keymap::install(t.app(), opts.data_dir);
    snippets::store(t.app()).install(opts.data_dir);
    desktop = app::Desktop::create(t.app(), opts);
    desktop.update(
        [&](app::Desktop& d, ui::Context<app::Desktop>&) { d.use_core_executable(core); });
    // Placed as the program places it: a cached view, which renders again
    // only when it (or a view it draws) notifies.
    w.emplace(t.open(size, [root = desktop](ui::Window&) { return ui::cached_view(root); }));
    desktop.update(
        [&](app::Desktop& d, ui::Context<app::Desktop>& cx) { d.start(w->window(), cx); });
  }

  static options::Options plain_options(const std::filesystem::path& data_dir,
                                        const std::filesystem::path& cwd, bool saved_view = false) {
    options::Options opts;
    opts.data_dir = data_dir;
    if (saved_view) opts.view = options::load_view_file(data_dir);
    opts.cwd = cwd;
    opts.command = "/bin/sh";
    return opts;
  }

  ShownDesktop(const ShownDesktop&) = delete;
  ShownDesktop& operator=(const ShownDesktop&) = delete;
  // The window goes first, and what its closing starts runs out, while the
  // desktop it shows is still there. A window the test closed itself is
  // gone already.
  ~ShownDesktop() {
    const auto open = t->windows();
    if (w && std::ranges::find(open, &w->window()) != open.end()) w->window().remove();
    t.run_until_idle();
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
  std::string text_of(const ui::ElementId& id) {
    auto e = w->find(id);
    return e ? e->text : std::string();
  }
  void command(app::commands::Command c) {
    desktop.update([&](app::Desktop& d, ui::Context<app::Desktop>& cx) { d.run_command(c, cx); });
  }
  // The text on the screen of the terminal showing `launch`, or empty.
  std::string screen(const std::string& launch) {
    auto view = d().terminals().view(launch);
    return view && view->read().grid()->vt ? view->read().grid()->vt->screen_text() : std::string();
  }
  bool prompt(const std::string& launch) {
    const auto text = screen(launch);
    return text.find('$') != std::string::npos || text.find('#') != std::string::npos;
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

  // Sessions' shells are /bin/sh with a short prompt, in place of the
  // private login shell.
  void use_plain_shell() {
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("PS1", "$ ", 1);
  }

  // A command opened from the service's command line in `folder` (which
  // also starts the service): its launch id, or empty; its session id in
  // `session_id`.
  std::string open_in(const std::filesystem::path& folder,
                      const std::vector<std::string>& command = {"/bin/sh"},
                      std::string* session_id = nullptr) {
    std::vector<std::string> argv{core_,   "open",          "--data-dir", data_dir_.string(),
                                  "--cwd", folder.string(), "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    auto value = json::parse(program_output(argv));
    const json::Value* session = value ? value->find("session") : nullptr;
    const json::Value* id = session ? session->find("session_id") : nullptr;
    if (session_id && id && id->is_string()) *session_id = id->as_string();
    const json::Value* launch = session ? session->find("launch_id") : nullptr;
    return launch && launch->is_string() ? launch->as_string() : std::string();
  }
  std::string open_shell(const std::filesystem::path& folder) { return open_in(folder); }
  std::string open_shell() { return open_in(project_); }

  // A method of the service through its command line; none when it failed.
  std::optional<json::Value> rpc(const std::string& method, json::Object params) {
    auto value = json::parse(
        program_output({core_, "rpc", method, json::to_text(json::Value(std::move(params))),
                        "--data-dir", data_dir_.string()}));
    if (!value || !value->is_object() || value->as_object().contains("error")) return std::nullopt;
    return std::move(*value);
  }

  // Whether the service's command line lists `launch` as running.
  bool running(const std::string& launch) {
    auto listed = program_output({core_, "list", "--data-dir", data_dir_.string()});
    auto pos = listed.find(launch);
    return pos != std::string::npos &&
           listed.find("\"running\"", pos > 600 ? pos - 600 : 0) != std::string::npos;
  }

  // The service's preferences file as it stands, or empty.
  std::string preferences_file() const {
    std::ifstream in(data_dir_ / "preferences.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path project_;

 private:
  std::filesystem::path project_name_;
};

}  // namespace tarv::e2e
