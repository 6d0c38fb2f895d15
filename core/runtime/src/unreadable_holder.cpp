// A holder whose bookkeeping files are damaged (its spec truncated, its
// ready or owner file gone) cannot be attached, but it and its program
// still run. It is found by what no file can lose: the process itself,
// started as "holder --spec <the launch's spec path>" by this user, and
// its program, a child of the holder leading its own process group.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "parts.hpp"

namespace tarv::runtime {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> arguments_of(const fs::path& proc) {
  std::ifstream in(proc / "cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), {});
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
  std::ifstream in(proc / "status");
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
// holder; then the holder.
void end_holder(pid_t holder, const std::vector<Process>& processes) {
  for (const auto& p : processes)
    if (p.parent == holder && ::getpgid(p.pid) == p.pid) ::kill(-p.pid, SIGKILL);
  ::kill(holder, SIGKILL);
}

}  // namespace

std::optional<pid_t> end_holder_by_spec_path(const std::string& spec_path) {
  const auto processes = own_processes();
  for (const auto& p : processes)
    if (p.holder_spec == spec_path) {
      end_holder(p.pid, processes);
      return p.pid;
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
