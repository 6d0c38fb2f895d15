#pragma once
// A real `tarv-core serve` for the service benchmarks, and plain framed
// requests to it over its socket: what every service benchmark sets up
// before it measures.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../common/private_environment.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace tarv::bench {

inline const std::string hello_text =
    R"({"jsonrpc":"2.0","id":0,"method":"hello","params":{"protocol_version":1}})";
inline const std::string status_text =
    R"({"jsonrpc":"2.0","id":1,"method":"core.status","params":{}})";

// A connection to the service's socket, or -1.
inline int connect_to(const std::filesystem::path& sock) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends one channel-0 request and reads its reply; false when either fails.
inline bool round_trip(int fd, const std::string& request) {
  protocol::Frame f{0, 0, protocol::Bytes(request.begin(), request.end())};
  if (!protocol::write_frame(fd, f)) return false;
  auto reply = protocol::read_frame(fd);
  return reply && *reply;
}

// A connection that has said "hello", or -1.
inline int greeted(const std::filesystem::path& sock) {
  const int fd = connect_to(sock);
  if (fd < 0) return -1;
  if (!round_trip(fd, hello_text)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// `tarv-core serve` with its data directory in `root`/data and a private
// home, XDG folders and shell there too, so nothing of the user's own setup
// takes part. Built once the service answers "hello" (`started_ms` after
// the start); killed when dropped.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& core, const std::filesystem::path& root)
      : sock_(root / "data" / "core.sock") {
    // Set in this process, before the fork: the child only executes.
    use_private_environment(root);
    const std::string data = (root / "data").string();
    const auto t0 = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(core.c_str(), core.c_str(), "serve", "--data-dir", data.c_str(), nullptr);
      _exit(127);
    }
    // Looked for often, so that the start time is the service's; given up
    // after a minute so that a service that never answers ends the run.
    const auto deadline = t0 + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = greeted(sock_);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    started_ms_ =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ~ServiceProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  const std::filesystem::path& sock() const { return sock_; }
  double started_ms() const { return started_ms_; }

  // A field of /proc/<pid>/status as a number (VmRSS in KiB, Threads).
  long status_field(const std::string& name) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
    return -1;
  }
  double rss_mb() const { return static_cast<double>(status_field("VmRSS")) / 1024.0; }
  long threads() const { return status_field("Threads"); }

 private:
  std::filesystem::path sock_;
  pid_t pid_ = -1;
  double started_ms_ = 0;
};

}  // namespace tarv::bench
