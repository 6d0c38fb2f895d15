#pragma once
// The whole desktop program started as its own process offscreen, with the
// performance log on, against a service that already runs on `data_dir`.
// Its standard error is read for the log's events; the process is killed and
// reaped when dropped. The desktop finds its bridge beside itself, so it runs
// from a folder holding it and a link to the service executable (see
// `desktop_folder`).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarv::bench {

// A folder under `parent` holding the desktop executable (a hard link, else
// a copy) and a link to the service executable beside it.
inline std::filesystem::path desktop_folder(const std::filesystem::path& parent,
                                            const std::filesystem::path& desktop,
                                            const std::filesystem::path& core) {
  namespace fs = std::filesystem;
  const fs::path bin = parent / "bin";
  fs::create_directories(bin);
  std::error_code linked;
  fs::create_hard_link(desktop, bin / "tarv", linked);
  if (linked) fs::copy_file(desktop, bin / "tarv");
  fs::create_symlink(core, bin / "tarv-core");
  return bin / "tarv";
}

class DesktopProcess {
 public:
  DesktopProcess(const std::filesystem::path& desktop, const std::filesystem::path& data_dir,
                 const std::filesystem::path& cwd) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::dup2(err[1], STDERR_FILENO);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("TARV_PERF_LOG", "1", 1);
      ::execl(desktop.c_str(), "tarv", "--data-dir", data_dir.c_str(), "--cwd", cwd.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = err[0];
  }
  DesktopProcess(const DesktopProcess&) = delete;
  DesktopProcess& operator=(const DesktopProcess&) = delete;
  ~DesktopProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(err_);
  }
  // Reads its standard error until the line holding `needle`; false when it
  // ended first or `limit` passed.
  bool wait_for(const std::string& needle, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (seen_.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{err_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      const auto n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Everything read from its standard error so far.
  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::string seen_;
};

}  // namespace tarv::bench
