// The agent readiness record: its texts by table, and its checks in a real
// (offscreen) application whose service call is a scripted function on
// the background thread.

#include "shell/readiness.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "tarv/ui/app.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::readiness {
namespace {

// Fills only the fields the service reports in a status. The checks' own findings, such as
// version_problem and path_problem, keep their defaults, and a test sets them on the returned
// value. The provider id is the same for each agent made here, so two of them share one name.
AgentCheck agent(bool installed, std::optional<std::string> version, protocol::Login login,
                 std::string title = "Claude Code") {
  protocol::AgentStatus s;
  s.provider_id = "claude";
  s.title = std::move(title);
  s.installed = installed;
  s.version = std::move(version);
  s.login = login;
  return AgentCheck(std::move(s));
}

TEST(Readiness, SummaryTexts) {
  using L = protocol::Login;
  struct Case {
    AgentCheck check;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {agent(false, "1.0", L::SignedIn), "未安装"},
      {agent(true, "2.1.3 (Claude Code)", L::SignedIn), "版本 2.1.3 · 已登录"},
      {agent(true, "Claude Code 0.9", L::SignedOut), "版本 0.9 · 未登录"},
      {agent(true, "Claude Code", L::Unknown), "版本 Claude Code · 无法确认登录"},
      {agent(true, std::nullopt, L::Unchecked), "版本未知 · 登录状态在 Agent 里查看"},
      // An empty title names the agent by its provider id.
      {agent(true, "claude 1.2", L::SignedIn, ""), "版本 1.2 · 已登录"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check.summary(), c.expected) << c.expected;
}

// The problem is built from up to two parts joined by "；". The login detail counts only while the
// login is Unknown, so it disappears once the agent is known to be signed out, and an agent that
// is not installed reports no problem at all.
TEST(Readiness, ProblemTexts) {
  auto a = agent(true, std::nullopt, protocol::Login::Unknown);
  EXPECT_EQ(a.problem(), std::nullopt);  // unknown login without detail adds nothing
  a.version_problem = "超时";
  a.login_detail = "凭据文件损坏";
  EXPECT_EQ(a.problem(), "--version：超时；登录状态：凭据文件损坏");
  a.login = protocol::Login::SignedOut;
  EXPECT_EQ(a.problem(), "--version：超时");
  a.installed = false;
  EXPECT_EQ(a.problem(), std::nullopt);
}

// The source decides whether there is a note: "shell" gives none even with a reason present. For
// "builtin" the reason picks the words, two of them name the shell, and an absent or unfamiliar
// reason falls back to the same text.
TEST(Readiness, FallbackNotes) {
  struct Case {
    std::string source;
    std::optional<std::string> shell, reason, expected;
  };
  auto note = [](std::string why) {
    return "没有读到你的 Shell 环境（" + why + "），只在内置目录里找过。";
  };
  const std::vector<Case> cases = {
      {"shell", "/bin/zsh", "timeout", std::nullopt},
      {"builtin", "/bin/zsh", "timeout", note("读取超过 10 秒")},
      {"builtin", std::nullopt, "spawn_error", note("登录 Shell 没能启动")},
      {"builtin", "fish", "shell_missing", note("找不到 fish")},
      {"builtin", "nu", "unsupported_shell", note("暂不支持 nu")},
      {"builtin", "bash", "no_output", note("Shell 配置没有正常结束")},
      {"builtin", "bash", "empty_path", note("Shell 里的 PATH 是空的")},
      {"builtin", "bash", std::nullopt, note("原因未知")},
      {"builtin", "bash", "odd", note("原因未知")},
  };
  for (const auto& c : cases) {
    Environment e(protocol::SearchEnvironment{c.source, c.shell, c.reason});
    EXPECT_EQ(e.fallback_note(), c.expected) << c.source << " " << c.reason.value_or("-");
  }
}

// A scripted service: counts the calls, remembers the last flag, answers
// with the programmed result.
struct Service {
  // Guards the fields below while a call may run on the background thread. The tests set answer
  // and read last_refresh without it, which holds only because they do so before the first check
  // or after settle().
  std::mutex mu;
  int calls = 0;
  std::optional<bool> last_refresh;
  // A successful but empty result, so tests that only count calls need no answer of their own.
  client::Result<protocol::AgentCheckResult> answer = protocol::AgentCheckResult{};

  // The returned function keeps a pointer to this Service, so each check must have ended before
  // the fixture goes. Tests that start one call settle() first.
  Check check() {
    return [this](bool refresh) -> client::Result<protocol::AgentCheckResult> {
      std::lock_guard lock(mu);
      ++calls;
      last_refresh = refresh;
      return answer;
    };
  }
  int count() {
    std::lock_guard lock(mu);
    return calls;
  }
};

struct Fixture {
  ui::testing::TestApp t;
  Service service;
  // Waits until no check runs.
  void settle() {
    // A missing record counts as not settled, so a check must have been started before this is
    // called. A failed assertion leaves only settle(), not the calling test.
    ASSERT_TRUE(
        t->run_until([&] { return get(t.app()) && !get(t.app())->running; }, ui::Millis(5000)));
  }
};

// Three checks run on one record: an answer, a busy error and a plain error. Errors replace only
// the error text; the checks, the loaded flag and the generation stay as the last answer left
// them.
TEST(Readiness, AnAnswerFillsTheRecordAndAnErrorKeepsIt) {
  Fixture f;
  protocol::AgentCheckResult answer;
  answer.checks.push_back(agent(true, "1.0", protocol::Login::SignedIn));
  answer.environment = protocol::SearchEnvironment{"builtin", std::nullopt, "timeout"};
  f.service.answer = answer;
  int notified = 0;
  auto sub = f.t->observe_global<Readiness>([&] { ++notified; });
  run_check(f.service.check(), false, f.t.app());
  // The flag is set before run_check returns. settle() depends on this: otherwise it would see the
  // previous check's finished record and return too early.
  EXPECT_TRUE(get(f.t.app())->running);
  f.settle();
  // This pointer is read again after the later checks, so the record must be updated in place and
  // not replaced.
  const auto* r = get(f.t.app());
  ASSERT_EQ(r->checks.size(), 1u);
  EXPECT_TRUE(r->loaded);
  EXPECT_EQ(r->generation, 1u);
  EXPECT_TRUE(r->environment && r->environment->fallback_note());
  EXPECT_GE(notified, 2);  // at the start and with the answer

  // The code before the colon in the message selects a fixed sentence, so the service's own
  // wording does not reach the user.
  f.service.answer = std::unexpected(
      client::Error(protocol::RpcError{.code = protocol::rpc_error_code,
                                       .message = "agent_check_busy: another check is running",
                                       .data = std::nullopt}));
  run_check(f.service.check(), true, f.t.app());
  f.settle();
  EXPECT_EQ(r->error, "上一次检查还没有结束。");
  EXPECT_EQ(r->checks.size(), 1u);
  EXPECT_EQ(r->generation, 1u);

  // Any other error is shown behind a general sentence, with its context first: "timeout" becomes
  // "call agent.check: timeout".
  f.service.answer = std::unexpected(client::Error("timeout").context("call agent.check"));
  run_check(f.service.check(), true, f.t.app());
  f.settle();
  EXPECT_EQ(r->error, "没能检查本机 Agent：call agent.check: timeout");
  EXPECT_TRUE(r->loaded);
}

// An exception leaves the call without a result. The check must still end, with running cleared
// and an error set, or settle() would time out and no later check could start.
TEST(Readiness, AThrowingCallIsAClosedChannel) {
  Fixture f;
  run_check(
      [](bool) -> client::Result<protocol::AgentCheckResult> { throw std::runtime_error("x"); },
      false, f.t.app());
  f.settle();
  EXPECT_EQ(get(f.t.app())->error, "没能检查本机 Agent：后台结果通道已关闭");
  EXPECT_FALSE(get(f.t.app())->loaded);
}

TEST(Readiness, RefreshAsksForTheEnvironmentOnlyAfterAnAnswer) {
  Fixture f;
  refresh(f.service.check(), f.t.app());
  f.t.run_until_idle();
  EXPECT_EQ(f.service.count(), 0);  // no record: nothing to refresh
  run_check(f.service.check(), false, f.t.app());
  f.settle();
  // run_check passes its flag on unchanged, while refresh() below passes true.
  EXPECT_EQ(f.service.last_refresh, false);
  refresh(f.service.check(), f.t.app());
  f.settle();
  EXPECT_EQ(f.service.last_refresh, true);
}

// The age counts from the last finished check on the test's own clock: 3000 ms is too young, and
// 3000 + 2000 reaches the limit exactly, which is enough.
TEST(Readiness, ActivationsAskAtMostEveryFiveSeconds) {
  Fixture f;
  refresh_on_activate(f.service.check(), true, f.t.app());  // no record yet: asks
  // A second activation while that check runs starts none.
  refresh_on_activate(f.service.check(), true, f.t.app());
  f.settle();
  EXPECT_EQ(f.service.count(), 1);
  EXPECT_EQ(f.service.last_refresh, true);
  f.t.advance(ui::Millis(3000));
  refresh_on_activate(f.service.check(), true, f.t.app());
  f.t.run_until_idle();
  EXPECT_EQ(f.service.count(), 1);
  f.t.advance(ui::Millis(2000));  // 5 whole seconds
  refresh_on_activate(f.service.check(), true, f.t.app());
  f.settle();
  EXPECT_EQ(f.service.count(), 2);
}

TEST(Readiness, AStaleMarkOverridesTheAgeOnceUnderForce) {
  Fixture f;
  run_check(f.service.check(), false, f.t.app());
  f.settle();
  mark_stale(f.t.app());
  f.t.advance(ui::Millis(1000));
  refresh_on_activate(f.service.check(), false, f.t.app());
  f.t.run_until_idle();
  EXPECT_EQ(f.service.count(), 1);  // without force the mark is not enough
  refresh_on_activate(f.service.check(), true, f.t.app());
  EXPECT_FALSE(get(f.t.app())->stale);  // cleared when the check starts
  f.settle();
  EXPECT_EQ(f.service.count(), 2);
  // The mark is used up and the last check has only just finished, so neither reason to ask holds
  // and the count stays at 2.
  refresh_on_activate(f.service.check(), true, f.t.app());
  f.t.run_until_idle();
  EXPECT_EQ(f.service.count(), 2);
}

// A record is wanted again when it never loaded, is stale, or holds an agent the user may have
// just repaired outside the window. An Unchecked login is not such a case, as the second agent in
// ready shows.
TEST(Readiness, WhatTheWindowsActivationRefreshes) {
  using L = protocol::Login;
  Readiness failed_first;  // the first check failed: asked again, not kept
  failed_first.error = "没能检查本机 Agent：timeout";
  failed_first.checked_at = 0;
  EXPECT_TRUE(wanted_on_activation(failed_first));

  Readiness ready;
  ready.loaded = true;
  ready.checks = {agent(true, "1.0", L::SignedIn), agent(true, "2.0", L::Unchecked)};
  EXPECT_FALSE(wanted_on_activation(ready));
  ready.stale = true;
  EXPECT_TRUE(wanted_on_activation(ready));
  // Cleared so that in the cases below only the added agent can make the record wanted.
  ready.stale = false;

  struct Case {
    std::string what;
    AgentCheck check;
  };
  auto path_problem = agent(true, "1.0", L::SignedIn);
  path_problem.path_problem = "not executable";
  const std::vector<Case> blocking = {{"missing", agent(false, std::nullopt, L::Unknown)},
                                      {"signed out", agent(true, "1.0", L::SignedOut)},
                                      {"path problem", path_problem}};
  for (const auto& c : blocking) {
    // Each case adds one blocked agent to two good ones, so a single one must be enough.
    Readiness r = ready;
    r.checks.push_back(c.check);
    EXPECT_TRUE(wanted_on_activation(r)) << c.what;
  }
  EXPECT_EQ(agent_names(ready), (std::vector<std::string>{"claude", "claude"}));
}

TEST(Readiness, AnApplicationEndingDuringACheckLeavesNothingWaiting) {
  // The call answers only after the application is gone; under the
  // sanitizer a result posted into the ended loop would show as a leak.
  std::promise<void> release;
  // Shared, because the function that captures it may be copied and a plain future cannot be.
  auto released = release.get_future().share();
  std::promise<void> thread_done;
  auto done = thread_done.get_future();
  // Set when the call's thread lets go of its function.
  struct Signal {
    // The destructor fulfils the promise when the last shared_ptr goes. Copying is deleted because
    // a second destructor would set the same promise twice, and that throws.
    explicit Signal(std::promise<void>* p) : p(p) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() { p->set_value(); }
    std::promise<void>* p;
  };
  auto signal = std::make_shared<Signal>(&thread_done);
  {
    ui::testing::TestApp t;
    run_check(
        [released, signal](bool) -> client::Result<protocol::AgentCheckResult> {
          released.wait();
          return protocol::AgentCheckResult{};
        },
        false, t.app());
    // Drops the test's own reference. Only the copies held by the call remain, so done becomes
    // ready exactly when the last of them is destroyed.
    signal.reset();
    EXPECT_TRUE(get(t.app())->running);
  }
  // Released only after the application has ended. Its end therefore cannot wait for the call,
  // which would hang the test in the block above.
  release.set_value();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Times are in milliseconds, and the age is cut to whole seconds before it is compared with five.
// The stale mark counts only together with force.
TEST(Readiness, DueRuleByTable) {
  Readiness r;
  EXPECT_TRUE(due_on_activate(r, false, 0));  // never finished
  r.checked_at = 1000;
  EXPECT_FALSE(due_on_activate(r, false, 5999));  // 4.999 s: 4 whole seconds
  EXPECT_TRUE(due_on_activate(r, false, 6000));
  r.stale = true;
  EXPECT_TRUE(due_on_activate(r, true, 1500));
  EXPECT_FALSE(due_on_activate(r, false, 1500));
  // A running check outranks everything else: the record is 59 seconds old, stale and forced, and
  // still not due.
  r.running = true;
  EXPECT_FALSE(due_on_activate(r, true, 60000));
}

}  // namespace
}  // namespace tarv::readiness
