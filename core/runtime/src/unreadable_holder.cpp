// A holder whose bookkeeping files are damaged (its spec truncated, its
// ready or owner file gone) cannot be attached, but it and its program
// still run. It is found by what no file can lose: the process itself,
// started as "holder --spec <the launch's spec path>" by this user, and
// its program, a child of the holder leading its own process group.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "parts.hpp"
#include "tarv/holder/files.hpp"

namespace tarv::runtime {
namespace {

namespace fs = std::filesystem;

// A file of /proc, read as the process is: empty once it has gone. A
// process that exits while it is read makes the read fail (ESRCH), which a
// stream buffer would throw.
std::string proc_file(const fs::path& path) {
  auto text = holder::read_file(path.string());
  return text ? std::move(*text) : std::string();
}

std::vector<std::string> arguments_of(const fs::path& proc) {
  const std::string raw = proc_file(proc / "cmdline");
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < raw.size()) {
    const auto end = raw.find('\0', at);
    out.push_back(raw.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The parent process id and the owner from /proc/<pid>/status.
struct Status {
  pid_t parent = 0;
  uid_t owner = static_cast<uid_t>(-1);
};
Status status_of(const fs::path& proc) {
  Status out;
  std::istringstream in(proc_file(proc / "status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("PPid:")) out.parent = std::stoi(line.substr(5));
    if (line.starts_with("Uid:")) out.owner = static_cast<uid_t>(std::stoul(line.substr(4)));
  }
  return out;
}

pid_t pid_of(const fs::directory_entry& e) {
  const auto name = e.path().filename().string();
  pid_t pid = 0;
  auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return ec == std::errc() && p == name.data() + name.size() ? pid : 0;
}

// This user's processes: each one's parent, and the spec path of those
// started as "holder --spec <path>".
struct Process {
  pid_t pid = 0;
  pid_t parent = 0;
  std::optional<std::string> holder_spec;
};
std::vector<Process> own_processes() {
  std::error_code ec;
  std::vector<Process> out;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const pid_t pid = pid_of(e);
    if (pid <= 0) continue;
    const auto status = status_of(e.path());
    if (status.owner != ::getuid()) continue;
    Process p{pid, status.parent, std::nullopt};
    const auto args = arguments_of(e.path());
    if (args.size() == 4 && args[1] == "holder" && args[2] == "--spec") p.holder_spec = args[3];
    out.push_back(std::move(p));
  }
  return out;
}

// The program first, with its whole group, so that it cannot outlive the
// holder; then the holder. The processes signalled.
std::vector<pid_t> end_holder(pid_t holder, const std::vector<Process>& processes) {
  std::vector<pid_t> ended;
  for (const auto& p : processes)
    if (p.parent == holder && ::getpgid(p.pid) == p.pid) {
      ::kill(-p.pid, SIGKILL);
      for (const auto& member : processes)
        if (::getpgid(member.pid) == p.pid) ended.push_back(member.pid);
    }
  ::kill(holder, SIGKILL);
  ended.push_back(holder);
  return ended;
}

// Gone or only a zombie: it runs nothing any more.
bool has_ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = proc_file(fs::path("/proc") / std::to_string(pid) / "stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 3, ") Z") == 0 || stat.empty();
}

}  // namespace

std::optional<EndedHolder> end_holder_by_spec_path(const std::string& spec_path,
                                                   std::chrono::steady_clock::time_point until) {
  const auto processes = own_processes();
  for (const auto& p : processes)
    if (p.holder_spec == spec_path) {
      const auto signalled = end_holder(p.pid, processes);
      // A kill is delivered, not done: the end is only known once every
      // process signalled has gone.
      for (;;) {
        if (std::ranges::all_of(signalled, has_ended)) return EndedHolder{p.pid, true};
        if (std::chrono::steady_clock::now() >= until) return EndedHolder{p.pid, false};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  return std::nullopt;
}

std::vector<pid_t> end_holders_in(const std::filesystem::path& data_dir,
                                  const std::function<bool(const std::string&)>& keep) {
  const auto processes = own_processes();
  std::vector<pid_t> ended;
  for (const auto& p : processes) {
    if (!p.holder_spec) continue;
    const fs::path spec(*p.holder_spec);
    const auto name = spec.filename().string();
    if (spec.parent_path() != data_dir || !name.starts_with("h-") || !name.ends_with(".json"))
      continue;
    if (keep(name)) continue;
    end_holder(p.pid, processes);
    ended.push_back(p.pid);
  }
  return ended;
}

}  // namespace tarv::runtime
