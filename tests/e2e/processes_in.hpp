#pragma once
// Finds the processes an end-to-end test started by their command lines,
// so that a test can end exactly those (by pid) however they were started.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

namespace tarv::e2e {

// The raw command line of a process; empty when it has gone. Read with
// plain read(2): a process reaped between the open and the read fails the
// read with ESRCH, which a stream iterator would throw out of the test.
inline std::string command_line_of(const std::filesystem::path& proc_entry) {
  std::string all;
  const int fd = ::open((proc_entry / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return all;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    all.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return all;
}

// Processes whose command line holds `word` and an argument inside `dir`.
inline std::vector<pid_t> processes_in(const std::string& word, const std::filesystem::path& dir) {
  std::vector<pid_t> found;
  const std::string prefix = dir.string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string all = command_line_of(entry.path());
    bool has_word = false, in_dir = false;
    for (std::size_t at = 0; at < all.size();) {
      std::size_t end = all.find('\0', at);
      if (end == std::string::npos) end = all.size();
      const std::string arg = all.substr(at, end - at);
      has_word = has_word || arg == word;
      in_dir = in_dir || arg.rfind(prefix, 0) == 0;
      at = end + 1;
    }
    if (has_word && in_dir) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// True when none of `pids` is still there.
inline bool all_gone(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids)
    if (::kill(pid, 0) == 0) return false;
  return true;
}

// Ends every service, bridge and holder whose command line names `dir`,
// scanning again until two scans in a row find none: a bridge or a service
// that was starting during one scan (a client reconnecting as the test
// ended) is caught by the next instead of outliving the test.
inline void end_processes_in(const std::filesystem::path& dir) {
  using namespace std::chrono_literals;
  int quiet_scans = 0;
  for (int round = 0; round < 200 && quiet_scans < 2; ++round) {
    std::vector<pid_t> pids;
    for (const char* word : {"serve", "connect", "holder"}) {
      auto found = processes_in(word, dir);
      pids.insert(pids.end(), found.begin(), found.end());
    }
    quiet_scans = pids.empty() ? quiet_scans + 1 : 0;
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace tarv::e2e
