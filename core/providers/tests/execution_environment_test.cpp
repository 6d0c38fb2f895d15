// The built-in search path and the login-shell probe, with real and fake
// shells.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tarv/providers/execution_environment.hpp"
#include "temp_dir.hpp"

namespace tarv::providers {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct EnvGuard {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  ~EnvGuard() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
};

TEST(FallbackPath, OrderAndDuplicates) {
  auto dirs =
      fallback_path(std::string("/opt/x::rel:/opt/x/:/usr/bin"), fs::path("/home/u"), false);
  ASSERT_GE(dirs.size(), 4u);
  EXPECT_EQ(dirs[0], "/opt/x");
  EXPECT_EQ(dirs[1], "/usr/bin");
  EXPECT_EQ(dirs[2], "/home/u/.local/bin");
  EXPECT_EQ(std::ranges::count(dirs, std::string("/usr/bin")), 1);
  EXPECT_EQ(dirs.back(), "/sbin");
}

TEST(FallbackPath, AHomeWithAColonIsLeftOut) {
  auto dirs = fallback_path(std::nullopt, fs::path("/home/a:b"), false);
  EXPECT_EQ(dirs, (std::vector<std::string>{"/usr/bin", "/bin", "/usr/sbin", "/sbin"}));
  EXPECT_TRUE(join_path(dirs));
  EXPECT_FALSE(join_path({"/a:b"}));
}

TEST(FallbackPath, NvmVersionsWithTheDefaultFirst) {
  TempDir home;
  for (const char* v : {"v18.20.4", "v20.11.1", "v20.9.0", "v22.3.0"})
    fs::create_directories(home.path() / ".nvm/versions/node" / v);
  testing::write_text(home.path() / ".nvm/alias/default", "20\n");
  auto dirs = fallback_path(std::nullopt, home.path(), false);
  std::vector<std::string> nvm;
  for (const auto& d : dirs)
    if (d.find(".nvm") != std::string::npos)
      nvm.push_back(fs::path(d).parent_path().filename().string());
  EXPECT_EQ(nvm, (std::vector<std::string>{"v20.11.1", "v22.3.0", "v20.9.0", "v18.20.4"}));
  testing::write_text(home.path() / ".nvm/alias/default", "a");
  testing::write_text(home.path() / ".nvm/alias/a", "default");
  nvm.clear();
  for (const auto& d : fallback_path(std::nullopt, home.path(), false))
    if (d.find(".nvm") != std::string::npos)
      nvm.push_back(fs::path(d).parent_path().filename().string());
  EXPECT_EQ(nvm.front(), "v22.3.0");
}

TEST(ShellProbe, ParsesRecordsBetweenMarkers) {
  const auto names = requested_variables();
  EXPECT_FALSE(parse("noise __TARV_SHELL_ENV_BEGIN__ PATH\x1f/x", names));
  std::string out = std::string("hello\n") + std::string(kEnvBegin) +
                    "PATH\x1frel:/opt/x:/opt/x/:/usr/bin\x1e"
                    "LANG\x1f\x1e"
                    "SSH_AUTH_SOCK\x1fline1\nline2\xff\x1e"
                    "BOGUS\x1fy\x1e"
                    "PATH\x1f/second\x1e" +
                    std::string(kEnvEnd);
  auto c = parse(out, names);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->path, (std::vector<std::string>{"/opt/x", "/usr/bin"}));
  ASSERT_EQ(c->vars.size(), 2u);
  EXPECT_EQ(c->vars[0], (std::pair<std::string, std::string>{"LANG", ""}));
  EXPECT_EQ(c->vars[1].second, "line1\nline2\xff");
  EXPECT_EQ(names.back(), "CODEBUDDY_CONFIG_DIR");
}

TEST(ShellProbe, RealShellAndFailures) {
  TempDir dir;
  EnvGuard env;
  env.set("TARV_TEST_NO_SYSTEM_PATH_SEEDS", "");
  env.set("HOME", dir.path().string());
  env.set("PATH",
          std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt);
  auto exec = ExecutionEnvironment::initialize_before_threads();
  ASSERT_TRUE(exec);

  env.set("SHELL", "/bin/sh");
  env.set("SSL_CERT_DIR", "/certs here");
  auto ok = (*exec)->read_shell(std::chrono::seconds(10));
  EXPECT_EQ(ok.status, "shell") << ok.failure.value_or("");
  EXPECT_EQ((*exec)->var("SSL_CERT_DIR"), "/certs here");
  EXPECT_NE((*exec)->apply({})["PATH"].find("/usr/bin"), std::string::npos);

  env.set("SHELL", "/opt/shells/nu");
  auto nu = (*exec)->read_shell(std::chrono::seconds(2));
  EXPECT_EQ(nu.failure, "unsupported_shell");
  EXPECT_EQ(nu.shell, "/opt/shells/nu");
  EXPECT_TRUE((*exec)->current().vars.empty());

  env.set("SHELL", (dir.path() / "missing-zsh").string());
  EXPECT_EQ((*exec)->read_shell(std::chrono::seconds(2)).failure, "shell_missing");

  const auto slow = dir.path() / "slowsh";
  testing::write_text(slow, "#!/bin/sh\nsleep 30\n");
  ::chmod(slow.c_str(), 0755);
  env.set("SHELL", slow.string());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ((*exec)->read_shell(std::chrono::seconds(1)).failure, "timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  const auto mute = dir.path() / "mutesh";
  testing::write_text(mute, "#!/bin/sh\nexit 0\n");
  ::chmod(mute.c_str(), 0755);
  env.set("SHELL", mute.string());
  EXPECT_EQ((*exec)->read_shell(std::chrono::seconds(5)).failure, "no_output");

  // An empty SHELL is unset: the account's shell is probed.
  env.set("SHELL", "");
  EXPECT_NE(probe_shell(), fs::path(""));
}

bool process_gone(pid_t pid) {
  // A zombie no one reaps yet counts as gone: it runs nothing.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(ShellProbe, StoppingNeverWaitsOnASlowLoginShell) {
  TempDir dir;
  EnvGuard env;
  env.set("PATH",
          std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt);
  // A start-up file that hangs in a child of the shell, as a version
  // manager's hook might.
  const auto slow = dir.path() / "slowsh";
  const auto pid_file = dir.path() / "sleeper.pid";
  testing::write_text(slow, "#!/bin/sh\nsleep 30 &\necho $! > '" + pid_file.string() + "'\nwait\n");
  ::chmod(slow.c_str(), 0755);
  env.set("SHELL", slow.string());
  auto exec = ExecutionEnvironment::initialize_before_threads();
  ASSERT_TRUE(exec);
  (*exec)->start();
  for (int i = 0; i < 500 && !fs::exists(pid_file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pid_t sleeper = 0;
  std::ifstream(pid_file) >> sleeper;
  ASSERT_GT(sleeper, 0);

  const auto started = std::chrono::steady_clock::now();
  exec->reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  for (int i = 0; i < 200 && !process_gone(sleeper); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(process_gone(sleeper));
}

// A probe waiting on a login shell that takes long sleeps until the shell
// says something or ends: it does not wake the service every few
// milliseconds for the whole wait.
TEST(ShellProbe, WaitingOnASlowLoginShellCostsNoWakeUps) {
  TempDir dir;
  EnvGuard env;
  env.set("PATH",
          std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt);
  const auto slow = dir.path() / "slowsh";
  const auto started_file = dir.path() / "started";
  testing::write_text(slow, "#!/bin/sh\ntouch '" + started_file.string() + "'\nsleep 30\n");
  ::chmod(slow.c_str(), 0755);
  env.set("SHELL", slow.string());
  auto exec = ExecutionEnvironment::initialize_before_threads();
  ASSERT_TRUE(exec);
  (*exec)->start();
  for (int i = 0; i < 500 && !fs::exists(started_file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(started_file));
  auto switches = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
  };
  const auto before = switches();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The sleep above costs this thread one or two; a probe polling every
  // 10 ms would cost fifty.
  EXPECT_LT(switches() - before, 10);
  exec->reset();
}

TEST(ShellProbe, AStoppedEnvironmentAnswersAtOnce) {
  TempDir dir;
  EnvGuard env;
  env.set("PATH",
          std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt);
  const auto slow = dir.path() / "slowsh";
  testing::write_text(slow, "#!/bin/sh\nsleep 30\n");
  ::chmod(slow.c_str(), 0755);
  env.set("SHELL", slow.string());
  auto exec = ExecutionEnvironment::initialize_before_threads();
  ASSERT_TRUE(exec);
  (*exec)->start();
  (*exec)->stop();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_NE((*exec)->current().path.find("/usr/bin"), std::string::npos);
  EXPECT_EQ((*exec)->read_shell(std::chrono::seconds(10)).failure, "stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(ShellProbe, LaunchShellWrapsOnlyAgentsInAPosixShell) {
  EnvGuard env;
  env.set("SHELL", "/bin/sh");
  env.set("PATH",
          std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt);
  auto exec = ExecutionEnvironment::initialize_before_threads();
  ASSERT_TRUE(exec);
  EXPECT_FALSE((*exec)->launch_shell(true, "/usr/bin/claude"));  // no probe yet
  ASSERT_EQ((*exec)->read_shell(std::chrono::seconds(10)).status, "shell");
  EXPECT_EQ((*exec)->launch_shell(true, "/usr/bin/claude"), "/bin/sh");
  EXPECT_FALSE((*exec)->launch_shell(false, "/usr/bin/claude"));
  EXPECT_FALSE((*exec)->launch_shell(true, "/bin/bash"));
}

}  // namespace
}  // namespace tarv::providers
