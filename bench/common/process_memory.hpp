#pragma once
// What the processes of a desktop benchmark hold, by kind, from
// /proc/PID/smaps (proportional set size, so libraries the holders share
// are counted once among them): the malloc heap and other anonymous
// memory, thread stacks, the program's own file, shared libraries, fonts,
// shared memory (window buffers, images) and other mapped files. The
// service and its holders are found by the data directory in their
// environment, as a benchmark's scratch service starts them.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarv::bench {

struct MemoryKinds {
  std::map<std::string, double> bytes;  // kind -> PSS bytes

  double total() const {
    double t = 0;
    for (const auto& [kind, n] : bytes) t += n;
    return t;
  }
  MemoryKinds& operator+=(const MemoryKinds& other) {
    for (const auto& [kind, n] : other.bytes) bytes[kind] += n;
    return *this;
  }
  // The `n` largest shares: "heap 12.3, program 5.8, fonts 1.2" (MB).
  std::string largest(std::size_t n = 3) const {
    std::vector<std::pair<std::string, double>> sorted(bytes.begin(), bytes.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string out;
    for (std::size_t i = 0; i < std::min(n, sorted.size()); ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "%s%s %.1f", i ? ", " : "", sorted[i].first.c_str(),
                    sorted[i].second / 1e6);
      out += line;
    }
    return out;
  }
};

namespace memory_detail {

inline bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

inline std::string kind_of(const std::string& path, unsigned long size_kb, const std::string& exe) {
  // glibc gives every thread's stack 8 MiB, mapped anonymous.
  if (path.empty() || path == "[heap]") return size_kb == 8192 ? "stacks" : "heap";
  if (path.starts_with("[stack")) return "stacks";
  if (path == "[vvar]" || path == "[vdso]" || path == "[vsyscall]") return "files";
  if (path.starts_with("[")) return "heap";
  if (path.starts_with("/memfd:") || path.starts_with("/dev/shm/") || path.starts_with("/SYSV") ||
      path.find("(deleted)") != std::string::npos)
    return "shared memory";
  if (path == exe) return "program";
  const std::string name = std::filesystem::path(path).filename().string();
  if (path.find("/fonts/") != std::string::npos || ends_with(name, ".ttf") ||
      ends_with(name, ".otf") || ends_with(name, ".ttc") || ends_with(name, ".cache-8"))
    return "fonts";
  if (name.find(".so") != std::string::npos) return "libraries";
  if (path.starts_with("/dev/dri") || path.starts_with("anon_inode")) return "shared memory";
  return "files";
}

}  // namespace memory_detail

// One process's PSS by kind; empty once it is gone.
inline MemoryKinds memory_kinds(pid_t pid) {
  MemoryKinds kinds;
  const std::string dir = "/proc/" + std::to_string(pid);
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink(dir + "/exe", ec).string();
  std::ifstream smaps(dir + "/smaps");
  std::string line, kind = "heap";
  while (std::getline(smaps, line)) {
    const auto space = line.find(' ');
    const std::string first = line.substr(0, space);
    if (first == "Pss:") {
      kinds.bytes[kind] += std::strtod(line.c_str() + space, nullptr) * 1024;
    } else if (first.find('-') != std::string::npos && first.back() != ':') {
      // "lo-hi perms offset dev inode   path"
      const auto dash = first.find('-');
      const unsigned long lo = std::strtoul(first.substr(0, dash).c_str(), nullptr, 16);
      const unsigned long hi = std::strtoul(first.substr(dash + 1).c_str(), nullptr, 16);
      std::istringstream fields(line);
      std::string skip, path;
      for (int field = 0; field < 5; ++field) fields >> skip;
      std::getline(fields >> std::ws, path);
      kind = memory_detail::kind_of(path, (hi - lo) / 1024, exe);
    }
  }
  return kinds;
}

// The processes (not this one) named `program` whose environment points
// TARV_DATA_DIR at `data_dir`.
inline std::vector<pid_t> processes_of(const std::filesystem::path& data_dir,
                                       const std::string& program) {
  std::vector<pid_t> found;
  const std::string wanted = "TARV_DATA_DIR=" + data_dir.string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    std::error_code gone;
    if (std::filesystem::read_symlink(entry.path() / "exe", gone).filename() != program) continue;
    std::ifstream environ(entry.path() / "environ");
    std::string variable;
    while (std::getline(environ, variable, '\0'))
      if (variable == wanted) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

}  // namespace tarv::bench
