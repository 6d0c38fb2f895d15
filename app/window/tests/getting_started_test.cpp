/*
 * Checks the page a terminal pane shows when it has no screen to display, and the readiness panel
 * for the AI agents. The first tests call the deciding functions directly with hand-built sessions
 * and check results, so they need no window. The GettingStartedView tests open real test windows,
 * click and drop by element id, and compare whole pictures. The helpers run, agent and checked
 * build the smallest records these cases need; tests then change single fields to reach a
 * particular branch.
 */
#include "window/getting_started.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {
namespace {

namespace uit = tarv::ui::testing;
using domain::LaunchPhase;
using domain::PhysicalEndReason;
using protocol::Login;

// TARV_TEST_DATA_DIR has to come from the build as a string, since the reference pictures are
// looked up under it.
std::string golden(const std::string& name) {
  return std::string(TARV_TEST_DATA_DIR) + "/golden/" + name;
}

// The recorded end belongs to launch "L1" by default, the same as the session's own launch, so it
// counts as the end of this run. Passing "L0" makes it the end of another launch.
domain::Session run(LaunchPhase phase, std::optional<std::int32_t> code = std::nullopt,
                    std::optional<PhysicalEndReason> end = std::nullopt,
                    std::string end_launch = "L1") {
  domain::Session s;
  s.session_id = "S1";
  s.launch_id = "L1";
  s.phase = phase;
  s.exit_code = code;
  if (end) s.details.physical_end = domain::PhysicalEnd{std::move(end_launch), *end, 0};
  return s;
}

// Ids other than codex and claude get an empty title on purpose of the later checks: the panel
// then names the agent by its id, as in "安装 pi". A sign-in command is not set, so tests that need
// one add it themselves.
readiness::AgentCheck agent(std::string id, bool installed, Login login = Login::SignedIn) {
  protocol::AgentStatus a;
  a.provider_id = id;
  a.title = id == "codex" ? "Codex" : id == "claude" ? "Claude Code" : "";
  a.installed = installed;
  a.login = login;
  a.version = "1.0";
  a.install_command = "npm install -g " + id;
  return readiness::AgentCheck(std::move(a));
}

// Marks the record as loaded, which stands for a finished check. An empty list is therefore a
// check that found no agents, unlike a null readiness pointer, which means no record yet.
readiness::Readiness checked(std::vector<readiness::AgentCheck> checks) {
  readiness::Readiness r;
  r.checks = std::move(checks);
  r.loaded = true;
  return r;
}

// The table holds pointers to the sessions and records above it, so these locals must live until
// both loops are done.
TEST(GettingStarted, CaseForEverySituation) {
  const auto none_installed = checked({agent("codex", false)});
  const auto one_installed = checked({agent("codex", true)});
  auto failed = checked({});
  failed.error = "agent.check: timed out";
  const auto start_failed = run(LaunchPhase::Exited, std::nullopt, PhysicalEndReason::StartFailed);
  const auto absent = run(LaunchPhase::Exited, std::nullopt, PhysicalEndReason::ProcessesAbsent);
  const auto reboot = run(LaunchPhase::Exited, std::nullopt, PhysicalEndReason::HostReboot);
  // This and the next two differ from start_failed in one respect each: the phase, an exit code,
  // or the launch the end belongs to. Each difference alone is enough to turn StartFailed into a
  // plain Ended.
  const auto stopped = run(LaunchPhase::Stopped, std::nullopt, PhysicalEndReason::StartFailed);
  const auto with_code = run(LaunchPhase::Exited, 1, PhysicalEndReason::StartFailed);
  const auto other_launch =
      run(LaunchPhase::Exited, std::nullopt, PhysicalEndReason::StartFailed, "L0");
  const auto unknown = run(LaunchPhase::Unknown);
  const auto starting = run(LaunchPhase::Starting);
  const auto running = run(LaunchPhase::Running);
  // A null session stands for a pane with no run, and a null r for no readiness record. ended is
  // passed on as ended_without_screen, which is set here for the stopped and exited runs.
  struct Case {
    const char* name;
    const domain::Session* session;
    bool ended;
    const readiness::Readiness* r;
    bool project;
    EmptyCase expected;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"start failed", &start_failed, true, nullptr, false, EmptyCase::StartFailed,
       "上次启动没有成功"},
      {"processes absent", &absent, true, nullptr, false, EmptyCase::EndedUnexpectedly,
       "这次运行被意外结束"},
      {"host reboot", &reboot, true, nullptr, false, EmptyCase::EndedUnexpectedly,
       "这次运行被意外结束"},
      {"stopped is never a failed start", &stopped, true, nullptr, false, EmptyCase::Ended,
       "这次运行已经结束"},
      {"an exit code wins over the start failure", &with_code, true, nullptr, false,
       EmptyCase::Ended, "这次运行已经结束"},
      {"an end of another launch is ignored", &other_launch, true, nullptr, false, EmptyCase::Ended,
       "这次运行已经结束"},
      {"unconfirmed", &unknown, false, nullptr, false, EmptyCase::Unconfirmed, "运行尚未确认"},
      {"starting", &starting, false, nullptr, false, EmptyCase::Starting, "正在启动"},
      {"running, not attached", &running, false, nullptr, false, EmptyCase::Attaching,
       "正在接入终端"},
      {"nothing installed, no project", nullptr, false, &none_installed, false,
       EmptyCase::InstallFirst, "先安装一个 AI 助手"},
      {"nothing installed, a project", nullptr, false, &none_installed, true,
       EmptyCase::InstallFirstInProject, "先安装一个 AI 助手"},
      {"an agent, no project", nullptr, false, &one_installed, false, EmptyCase::AddProject,
       "添加一个项目文件夹"},
      {"an agent, a project", nullptr, false, &one_installed, true, EmptyCase::StartSession,
       "开始一个会话"},
      {"no record yet", nullptr, false, nullptr, false, EmptyCase::AddProject,
       "添加一个项目文件夹"},
      {"a failed check never asks to install", nullptr, false, &failed, true,
       EmptyCase::StartSession, "开始一个会话"},
  };
  struct Waiting {
    const char* name;
    const domain::Session* session;
    EmptyCase expected;
  };
  // Before the list arrives nothing asks for a project; a run already
  // shown keeps its own page.
  for (const auto& c : std::vector<Waiting>{
           {"no run, the list not known yet", nullptr, EmptyCase::WaitingForList},
           {"a starting run, the list not known yet", &starting, EmptyCase::Starting},
       }) {
    EmptyInputs in;
    in.session = c.session;
    in.readiness = &one_installed;
    // This flag makes the difference: the same inputs with the list known give AddProject in the
    // table above. The loop below leaves the flag at its default.
    in.list_known = false;
    EXPECT_EQ(empty_case(in), c.expected) << c.name;
  }
  for (const auto& c : cases) {
    EmptyInputs in;
    in.session = c.session;
    in.ended_without_screen = c.ended;
    in.readiness = c.r;
    in.folder_is_project = c.project;
    EXPECT_EQ(empty_case(in), c.expected) << c.name;
    // The title is looked up from the case just computed, so a wrong case usually shows up as two
    // failures with the same name.
    EXPECT_EQ(empty_text(empty_case(in), c.session).title, c.title) << c.name;
  }
}

// Three ways back are told apart. A run without a provider is a plain command and is run again; a
// provider with can_resume resumes its session; a provider without it offers a choice of ways. The
// body text follows the same split.
TEST(GettingStarted, EndedRunsOfferTheirOwnWayBack) {
  auto s = run(LaunchPhase::Exited);
  EXPECT_EQ(restore_label(s), "重新运行");
  EXPECT_EQ(empty_text(EmptyCase::Ended, &s).body,
            "没有留下最后的画面。可以在原项目重新运行这个命令。");
  s.details.provider_id = "codex";
  s.details.can_resume = true;
  EXPECT_EQ(restore_label(s), "恢复会话");
  s.details.can_resume = false;
  EXPECT_EQ(restore_label(s), "恢复方式…");
  EXPECT_EQ(empty_text(EmptyCase::StartFailed, &s).body,
            "终端进程上次没有启动起来。可以从 Agent 自己保存的历史会话中选择接着做。");
}

// One set of inputs is changed step by step, so the order of the lines matters: each expectation
// builds on the fields set before it.
TEST(GettingStarted, ReadinessCheckIsAskedOnlyWhenDue) {
  EmptyInputs in;
  EXPECT_FALSE(wants_readiness_check(in)) << "no client";
  in.has_client = true;
  EXPECT_TRUE(wants_readiness_check(in)) << "no record";
  auto r = checked({});
  // The inputs point at r, so the later changes to stale and running reach them without being
  // assigned again.
  in.readiness = &r;
  EXPECT_FALSE(wants_readiness_check(in)) << "done";
  r.stale = true;
  EXPECT_TRUE(wants_readiness_check(in)) << "wanted again";
  r.running = true;
  EXPECT_FALSE(wants_readiness_check(in)) << "running";
  auto s = run(LaunchPhase::Running);
  in.session = &s;
  // Clears running while stale stays true, a state that would ask for a check. The session is then
  // the sole reason for the refusal.
  r.running = false;
  EXPECT_FALSE(wants_readiness_check(in)) << "a pane with a run";
}

// Rows are grouped by what the user has to do, not by input order: claude needs a sign-in and
// comes first, codex and pi are ready and keep their given order, and kimi is not installed and
// comes last.
TEST(GettingStarted, ReadinessRowsStatusAndPanelChoice) {
  auto r = checked({agent("codex", true), agent("kimi", false),
                    agent("claude", true, Login::SignedOut), agent("pi", true)});
  std::vector<std::string> order;
  for (const auto* a : readiness_rows(r)) order.push_back(a->provider_id);
  EXPECT_EQ(order, (std::vector<std::string>{"claude", "codex", "pi", "kimi"}));
  EXPECT_EQ(readiness_status(r), "");
  // The error and then the running flag are added to the same record, which shows the precedence:
  // a running check hides the error of the last one, and an error hides the summary.
  r.error = "超时";
  EXPECT_EQ(readiness_status(r), "超时");
  r.running = true;
  EXPECT_EQ(readiness_status(r), "正在检查…");
  EXPECT_EQ(readiness_status(checked({})), "还没有找到可用的 AI 助手");

  EmptyInputs in;
  auto ready = checked({agent("codex", true)});
  in.readiness = &ready;
  // With a ready agent, the session count decides: 2 sessions hide the panel and 0 show it. A
  // signed-out agent shows it even with 2 sessions.
  in.session_count = 2;
  EXPECT_FALSE(shows_readiness(in)) << "all well and sessions exist";
  in.session_count = 0;
  EXPECT_TRUE(shows_readiness(in));
  auto signed_out = checked({agent("codex", true, Login::SignedOut)});
  in.readiness = &signed_out;
  in.session_count = 2;
  EXPECT_TRUE(shows_readiness(in));
}

// GoogleTest makes a new fixture object for each test, so windows opened in one test do not share
// a TestApp with another.
class GettingStartedView : public ::testing::Test {
 protected:
  void SetUp() override { uit::ensure_qt(); }
  uit::TestApp app;
};

// Four agents take four paths: claude is signed out with no sign-in command and may be started,
// codex has a command and gets a sign-in button, kimi has a configured path and gets no button,
// and pi is missing and gets an install button.
TEST_F(GettingStartedView, PanelButtonsTypeStartOrRecheck) {
  auto no_login = agent("claude", true, Login::SignedOut);
  auto login = agent("codex", true, Login::SignedOut);
  login.login_command = "codex login";
  auto configured = agent("kimi", false);
  configured.cli_path = "/opt/kimi";
  auto missing = agent("pi", false);
  auto r = checked({no_login, login, configured, missing});
  // The launcher ids differ from the provider ids, so the recorded "start claude-launcher" proves
  // that the panel passes on the launcher's id and not the agent's.
  api::Launchers launchers(2);
  launchers[0].id = "claude-launcher";
  launchers[0].provider_id = "claude";
  launchers[0].installed = true;
  launchers[1].id = "kimi-launcher";
  launchers[1].provider_id = "kimi";
  // The three callbacks write to one list, so the final comparison checks the order of the calls
  // and that no click caused a second one.
  std::vector<std::string> ran;
  EmptyActions a;
  a.type_in_shell = [&](const std::string& title, const std::string& command) {
    ran.push_back(title + "|" + command);
  };
  a.start_agent = [&](const std::string& id) { ran.push_back("start " + id); };
  a.recheck = [&] { ran.push_back("recheck"); };
  auto w =
      app.open({520, 520}, [&](ui::Window&) { return readiness_panel(r, launchers, true, 1, a); });
  EXPECT_TRUE(w.find("ready-start-claude")) << "signed out without a login command";
  EXPECT_FALSE(w.find("ready-kimi")) << "a configured path is not installed over";
  EXPECT_EQ(w.get("ready-codex").text, "登录…");
  EXPECT_EQ(w.get("ready-pi").text, "安装…");
  EXPECT_EQ(w.get("readiness-footer").text,
            "安装和登录命令会写进一个新终端，看过后按回车运行；已就绪的助手可直接点「开始使用」。");
  w.click("ready-codex");
  w.click("ready-pi");
  w.click("ready-start-claude");
  w.click("ready-recheck");
  EXPECT_EQ(ran, (std::vector<std::string>{"登录 Codex|codex login", "安装 pi|npm install -g pi",
                                           "start claude-launcher", "recheck"}));
}

// With an agent installed, no session and no project, the page is the one asking for a folder. It
// can be answered by the button or by dropping a folder, and both ways are tried.
TEST_F(GettingStartedView, PageDropsFoldersAndNamesTheUsersKeys) {
  auto r = checked({agent("codex", true)});
  api::Launchers launchers;
  EmptyInputs in;
  in.readiness = &r;
  in.launchers = &launchers;
  std::vector<std::string> dropped;
  EmptyActions a;
  a.drop_folders = [&](const std::vector<std::string>& paths) { dropped = paths; };
  int added = 0;
  a.add_workspace = [&] { ++added; };
  keymap::Overrides keys;
  // An empty override leaves the action without keys. The hint line must then leave that action
  // out while still naming the one for a new session.
  keys["add-workspace"] = {};
  auto w = app.open({700, 600}, [&](ui::Window&) { return terminal_empty_state(in, keys, 0, a); });
  EXPECT_EQ(w.get("empty-state-title").text, "添加一个项目文件夹");
  EXPECT_EQ(w.get("empty-state-keys").text.find("添加项目"), std::string::npos);
  EXPECT_NE(w.get("empty-state-keys").text.find("新建会话"), std::string::npos);
  w.click("empty-state-add");
  EXPECT_EQ(added, 1);
  // The drag over the page comes before the drop, as it does when a user brings files in from
  // outside.
  w.drag_files_over("empty-state", {"/tmp/project"});
  w.drop_files("empty-state", {"/tmp/project"});
  EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/project"}));
}

// The three agents cover a ready one, one that needs a sign-in and one that is not installed, so a
// single picture per scheme holds these different states.
TEST_F(GettingStartedView, MatchesItsReferencePictures) {
  auto signed_out = agent("claude", true, Login::SignedOut);
  signed_out.login_command = "claude login";
  auto r = checked({agent("codex", true), signed_out, agent("kimi", false)});
  api::Launchers launchers(1);
  launchers[0].id = "codex";
  launchers[0].provider_id = "codex";
  launchers[0].installed = true;
  EmptyInputs in;
  in.readiness = &r;
  in.launchers = &launchers;
  in.folder_is_project = true;
  for (auto [scheme, file] : {std::pair{std::uint8_t{0}, "getting-started-light.png"},
                              std::pair{std::uint8_t{1}, "getting-started-dark.png"}}) {
    // scheme is copied into the view function, so its drawing does not depend on the loop
    // variable.
    auto w = app.open({720, 640}, [&, scheme = scheme](ui::Window&) {
      // The page is drawn without the main window around it, so the fill, text colour and text
      // size are set here; the pictures depend on these values.
      return ui::div()
          .size_full()
          .bg(ui::rgb(theme::palette(scheme).base_fill))
          .text_color(ui::rgb(theme::palette(scheme).text_primary))
          .text_size(ui::px(13))
          .child(terminal_empty_state(in, {}, scheme, {}));
    });
    // The comparison needs the open window, so it comes before remove. EXPECT rather than ASSERT
    // lets the dark picture be checked even if the light one differs.
    auto result = uit::compare_golden(w.window(), golden(file));
    EXPECT_TRUE(result.ok) << file << ": " << result.message;
    w.window().remove();
  }
}

}  // namespace
}  // namespace tarv::app::window
