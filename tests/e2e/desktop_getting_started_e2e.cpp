// The window without a session against a real service, offscreen, with
// stand-in agent programs on the PATH: one installed and signed out, one
// installed and signed in, the others missing. The getting-started page's
// readiness panel says so for each, offers sign-in, start and install, and
// the page looks as recorded, light and dark, in a folder that is no
// project yet and in a project without sessions.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "keymap/key_map.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "service_test.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_program(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, fs::perms::owner_all);
}

class GettingStarted : public e2e::DesktopTest {
 protected:
  GettingStarted() : DesktopTest("desktop-start") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    ::setenv("SHELL", "/bin/sh", 1);
    // Installed, signed out: its status answers as the real one does.
    write_program(bin_ / "claude",
                  "#!/bin/sh\n"
                  "case \"$1\" in\n"
                  "  --version) echo '2.1.0 (Claude Code)' ;;\n"
                  "  auth) echo '{\"loggedIn\": false, \"authMethod\": \"none\"}'; exit 1 ;;\n"
                  "esac\n");
    // Installed, signed in.
    write_program(bin_ / "codex",
                  "#!/bin/sh\n"
                  "case \"$1\" in\n"
                  "  --version) echo 'codex-cli 0.60.0' ;;\n"
                  "  login) echo 'Logged in using ChatGPT' ;;\n"
                  "esac\n");
    // Nothing else on the PATH names an agent.
    ::setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  }

  fs::path bin_;
};

struct Shown : e2e::ShownDesktop {
  Shown(const fs::path& data_dir, const fs::path& cwd, const std::string& core)
      : ShownDesktop(data_dir, cwd, core, {1200, 760}) {}

  bool until(const std::function<bool()>& ready, std::chrono::milliseconds limit = 30000ms) {
    return ShownDesktop::until(ready, limit);
  }
  std::string text_of(const std::string& id) {
    t.run_until_idle();
    auto e = w->find(id);
    return e ? e->text : std::string();
  }
};

TEST_F(GettingStarted, TheReadinessPanelNamesInstalledSignedOutAndMissingAgents) {
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && !s.d().busy(); })) << s.d().status();
  ASSERT_TRUE(s.until([&] { return !s.text_of("ready-row-codex").empty(); }))
      << s.text_of("empty-state");
  EXPECT_NE(s.text_of("ready-row-claude-code").find("未登录"), std::string::npos)
      << s.text_of("ready-row-claude-code");
  EXPECT_NE(s.text_of("ready-row-claude-code").find("2.1.0"), std::string::npos);
  EXPECT_NE(s.text_of("ready-row-codex").find("已登录"), std::string::npos)
      << s.text_of("ready-row-codex");
  EXPECT_NE(s.text_of("ready-row-kimi-code").find("未安装"), std::string::npos)
      << s.text_of("ready-row-kimi-code");
  // Signing in and installing are offered; the ready agent starts.
  EXPECT_TRUE(s.w->find("ready-claude-code"));
  EXPECT_TRUE(s.w->find("ready-kimi-code"));
  EXPECT_TRUE(s.w->find("ready-start-codex"));
  EXPECT_FALSE(s.w->find("ready-start-claude-code"));
  // A folder that is no project: the page starts by adding one.
  EXPECT_EQ(s.text_of("title-drag"), "开始使用");
  s.looks("empty_window");
}

TEST_F(GettingStarted, AProjectWithoutSessionsShowsItsNameAndThePanel) {
  // Registered as a project through the service, with no session.
  auto out = e2e::program_output(
      {core_, "rpc", "workspace.upsert",
       "{\"caller_id\":\"t\",\"request_id\":\"ws-1\",\"cwd\":\"" + project_.string() + "\"}",
       "--data-dir", data_dir_.string()});
  ASSERT_NE(out.find(project_.string()), std::string::npos) << out;
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && !s.d().busy(); })) << s.d().status();
  ASSERT_TRUE(s.until([&] { return !s.text_of("ready-row-codex").empty(); }))
      << s.text_of("empty-state");
  EXPECT_EQ(s.text_of("title-drag"), "project");
  s.looks("getting_started");
}

}  // namespace
}  // namespace tarv::app
