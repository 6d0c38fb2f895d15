// Agent checks against fake agent programs in a temporary folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "tarv/providers/agent_check.hpp"
#include "temp_dir.hpp"

namespace tarv::providers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

fs::path script(const fs::path& p, std::string_view body) {
  testing::write_text(p, "#!/bin/sh\n" + std::string(body));
  ::chmod(p.c_str(), 0755);
  return p;
}

// The service ignores SIGPIPE and blocks it on some threads; a check's
// program must not inherit either, or one that outlives the service spins
// on writes to a pipe nobody reads.
TEST(AgentCheck, AProgramWritingPastItsReaderEndsThoughTheServiceIgnoresSigpipe) {
  const auto old_action = ::signal(SIGPIPE, SIG_IGN);
  sigset_t pipe_signal, old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  auto r = run("/bin/sh", {"-c", "while :; do printf x; done | head -c1"}, 5s);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::signal(SIGPIPE, old_action);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "x");
}

TEST(AgentCheck, ClaudeVersionNotesAndLogin) {
  TempDir dir;
  const auto claude = script(dir.path() / "my tools/claude",
                             "case \"$1\" in\n"
                             "--version) printf '\\033[32m2.1.100 (Claude Code)\\033[0m\\n' ;;\n"
                             "auth) echo '{\"loggedIn\":true,\"authMethod\":\"oauth\"}' ;;\n"
                             "esac\n");
  auto s = check(*agent("claude-code"), "Claude Code", claude);
  EXPECT_TRUE(s.installed);
  EXPECT_EQ(s.version, "2.1.100 (Claude Code)");
  EXPECT_EQ(s.version_note,
            "低于 2.1.118：一批工具调用结束时不会上报；低于 2.1.295：按 Esc 取消后无法确认已取消");
  EXPECT_EQ(s.login, protocol::Login::SignedIn);
  EXPECT_EQ(s.login_detail, "登录方式：oauth");
  EXPECT_EQ(s.login_command, "'" + claude.string() + "' auth login");
  EXPECT_FALSE(s.install_command.empty());
}

TEST(AgentCheck, FailuresBecomeTexts) {
  TempDir dir;
  const auto codex = script(dir.path() / "codex",
                            "if [ \"$1\" = --version ]; then echo 'boom' >&2; exit 3; fi\n"
                            "echo 'Not logged in'; exit 1\n");
  auto s = check(*agent("codex"), "Codex", codex);
  EXPECT_EQ(s.version_problem, "退出码 3：boom");
  EXPECT_EQ(s.login, protocol::Login::SignedOut);
  EXPECT_EQ(s.login_detail, "Not logged in");
  EXPECT_TRUE(s.signed_out_note.has_value());

  auto pi = check(*agent("pi"), "Pi", script(dir.path() / "pi", "echo 1.0.0\n"));
  EXPECT_EQ(pi.login, protocol::Login::Unchecked);
  EXPECT_FALSE(pi.login_command);
  EXPECT_EQ(pi.version_note, "低于 1.1.0：按 Esc 停下的任务会算作完成，而不是已取消");

  const auto slow = script(dir.path() / "slow", "sleep 30\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(slow, {}, 1s).error(), "agent_check_timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(problem("agent_check_timeout"), "没有在时限内回应");
  auto killed = run(script(dir.path() / "killed", "echo last words >&2; kill -9 $$\n"), {}, 5s);
  ASSERT_TRUE(killed);
  EXPECT_EQ(failed(*killed), "被系统结束：last words");
}

TEST(AgentCheck, FirstLines) {
  EXPECT_EQ(first_line("\n  \n\033[1mhello\033[0m \r\n", ""), "hello");
  EXPECT_EQ(first_line("", "err"), "err");
  EXPECT_FALSE(first_line(" ", "\n"));
  EXPECT_EQ(*first_line(std::string(200, 'x'), ""), std::string(120, 'x') + "…");
}

TEST(AgentCheck, OneCheckAtATimeAndTheFlagAlwaysClears) {
  TempDir dir;
  script(dir.path() / "claude", "sleep 1; echo 2.1.300\n");
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);
  AgentChecker checker;
  auto first = std::async(std::launch::async, [&] { return checker.check_all(false, nullptr); });
  std::this_thread::sleep_for(300ms);
  auto second = checker.check_all(false, nullptr);
  EXPECT_EQ(second.error(), "agent_check_busy");
  auto done = first.get();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->checks.size(), 7u);
  EXPECT_EQ(done->checks[0].version, "2.1.300");
  EXPECT_TRUE(checker.check_all(false, nullptr));
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace tarv::providers
