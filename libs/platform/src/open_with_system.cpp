// Detached children reaped by a thread of their own.

#include "tarv/platform/open_with_system.hpp"
#include "tarv/platform/spawn_signals.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

extern char** environ;

namespace tarv::platform {

namespace {

// The PATH of an environment list ("NAME=value"); nothing when it has none.
std::optional<std::string_view> path_of(const std::vector<std::string>& env) {
  for (const auto& kv : env)
    if (kv.starts_with("PATH=")) return std::string_view(kv).substr(5);
  return std::nullopt;
}

// A bare program name looked up on the PATH the child will have, not on the
// service's own: an editor found by the user's login shell must start even
// when the service's PATH does not reach it. Relative entries are skipped,
// so the service's working folder is never searched. Nothing found: ENOENT.
std::expected<std::string, int> locate(const std::string& program, std::string_view dirs) {
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string_view dir = dirs.substr(at, end - at);
    at = end + 1;
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = std::string(dir) + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::unexpected(ENOENT);
}

int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, pid_t& pid) {
  std::string program = argv[0];
  const bool search_child_path = !env.empty() && program.find('/') == std::string::npos;
  if (search_child_path) {
    const auto dirs = path_of(env);
    if (!dirs) return ENOENT;
    auto found = locate(program, *dirs);
    if (!found) return found.error();
    program = std::move(*found);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  spawn_with_default_signals(attr, POSIX_SPAWN_SETSID);
  std::vector<std::string> args = argv;
  std::vector<char*> a;
  for (auto& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  std::vector<std::string> envs = env;
  std::vector<char*> e;
  for (auto& s : envs) e.push_back(s.data());
  e.push_back(nullptr);
  char** envp = env.empty() ? environ : e.data();
  const int rc = search_child_path
                     ? ::posix_spawn(&pid, program.c_str(), &actions, &attr, a.data(), envp)
                     : ::posix_spawnp(&pid, program.c_str(), &actions, &attr, a.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace

std::expected<void, std::string> spawn_reaped(const std::vector<std::string>& argv,
                                              const std::vector<std::string>& env) {
  if (argv.empty() || argv[0].empty()) return std::unexpected(std::string("no program"));
  pid_t pid = -1;
  if (const int rc = spawn(argv, env, pid); rc != 0)
    return std::unexpected(std::string(std::strerror(rc)));
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    int status = 0;
    ::waitpid(pid, &status, WNOHANG);
    return std::unexpected(std::string("failed to spawn thread"));
  }
  return {};
}

bool safe_for_system_handler(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (lower.ends_with(".desktop")) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  if (!S_ISREG(st.st_mode)) return false;
  return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

std::expected<void, std::string> open_with_system(const std::string& path) {
  if (!safe_for_system_handler(path))
    return std::unexpected(
        std::string("refusing to hand an executable or launcher to the system handler"));
  auto opened = spawn_reaped({"xdg-open", path});
  if (opened || opened.error() != std::strerror(ENOENT)) return opened;
  return spawn_reaped({"gio", "open", path});
}

}  // namespace tarv::platform
