#pragma once
// The environment agent-related children run with: a built-in search path
// installed at process start, then the user's login-shell PATH and a fixed
// set of variables captured by a background probe. Captured values may hold
// credentials (proxy URLs, agent sockets) and are never logged.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarv/platform/unique_fd.hpp"
#include "tarv/providers/result.hpp"

namespace tarv::providers {

struct ExecEnvironment {
  std::string path;
  std::vector<std::pair<std::string, std::string>> vars;
};

struct Captured {
  std::vector<std::string> path;
  std::vector<std::pair<std::string, std::string>> vars;
};

struct ProbeStatus {
  std::optional<std::string> shell;
  std::string status = "inherited";  // inherited, builtin, pending, shell
  std::optional<std::string> failure;
};

enum class ShellSyntax { Posix, Fish, Unsupported };

inline constexpr std::string_view kEnvBegin = "__TARV_SHELL_ENV_BEGIN__";
inline constexpr std::string_view kEnvEnd = "__TARV_SHELL_ENV_END__";

// The built-in search path from the inherited PATH, HOME's tool folders,
// the agents' folders, the system folders and nvm's Node.js versions.
std::vector<std::string> fallback_path(const std::optional<std::string>& inherited,
                                       const std::optional<std::filesystem::path>& home,
                                       bool system_seeds = true);
// Joins directories with ":"; a directory holding ":" cannot be expressed.
Result<std::string> join_path(const std::vector<std::string>& dirs);
std::vector<std::string> requested_variables();
std::optional<Captured> parse(std::string_view output, const std::vector<std::string>& names);
ShellSyntax syntax(const std::filesystem::path& shell);
std::string probe_script(ShellSyntax syntax, const std::vector<std::string>& names);
// SHELL when non-empty, else the passwd entry's shell, else /bin/sh.
std::filesystem::path probe_shell();

// One per service process, owned by the service.
class ExecutionEnvironment {
 public:
  // Computes the built-in path and installs it as this process's PATH;
  // call while the process has one thread.
  static Result<std::unique_ptr<ExecutionEnvironment>> initialize_before_threads();

  // Marks a probe pending and runs the retry schedule on its own thread.
  void start();
  // Ends the probe for good: a running login shell's process group is
  // killed and waiters are released at once. Called when the service stops,
  // so that no refusal, shutdown or retirement waits on the user's shell.
  void stop();
  ProbeStatus read_shell(std::chrono::seconds limit);
  // Waits at most 12 s for a pending probe.
  ExecEnvironment current();
  std::optional<std::string> var(std::string_view name);
  // The variables a child gets on top of the service's own.
  std::map<std::string, std::string> apply(std::map<std::string, std::string> child_env);
  ProbeStatus status();
  std::optional<std::string> launch_shell(bool enabled, const std::filesystem::path& program);

  ~ExecutionEnvironment();

 private:
  ExecutionEnvironment() = default;
  void keep_reading();

  std::mutex refresh_;
  std::mutex mutex_;
  std::condition_variable changed_;
  ExecEnvironment environment_;
  ProbeStatus status_;
  std::optional<std::string> inherited_;
  bool ready_ = true;
  bool stopping_ = false;
  // Read by a running probe whenever it wakes; `stop_fd_` (an eventfd,
  // readable once stopped) wakes it, so a probe waiting on a slow shell
  // sleeps until something happens rather than waking every few ms.
  std::atomic<bool> abandoned_ = false;
  platform::UniqueFd stop_fd_;
  std::jthread prober_;
};

}  // namespace tarv::providers
