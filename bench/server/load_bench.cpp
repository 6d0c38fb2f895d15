// The service under connection load, printed as one table:
//  - 100 clients x 1,000 "core.status" requests (each client sends one and
//    waits for its reply): requests per second, p50 and p99 latency, the
//    service's resident memory before and after;
//  - 2,000 idle connections (each has said "hello"): the service's threads
//    and resident memory at the start, while they are held and after they
//    have closed;
//  - a mass close of 1,000 connections: the time from the last close to the
//    answer of a "core.status" sent at once on another connection (the
//    worst of three rounds).
// Run: bench_service_load [path/to/tarv-core] (default: the one of this build).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/temp_folder.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string core_path = TARV_CORE_PATH;

int connect_to(const fs::path& sock) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool round_trip(int fd, const std::string& request) {
  tarv::protocol::Frame f{0, 0, tarv::protocol::Bytes(request.begin(), request.end())};
  if (!tarv::protocol::write_frame(fd, f)) return false;
  auto reply = tarv::protocol::read_frame(fd);
  return reply && *reply;
}

const std::string hello_text =
    R"({"jsonrpc":"2.0","id":0,"method":"hello","params":{"protocol_version":1}})";
const std::string status_text = R"({"jsonrpc":"2.0","id":1,"method":"core.status","params":{}})";

// A greeted connection, or -1.
int greeted(const fs::path& sock) {
  const int fd = connect_to(sock);
  if (fd < 0) return -1;
  if (!round_trip(fd, hello_text)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// `tarv-core serve` in its own data directory, with a private home, so
// nothing of the user's own setup takes part.
struct Service {
  fs::path root;
  fs::path sock;
  pid_t pid = -1;

  explicit Service(const fs::path& r) : root(r), sock(r / "data" / "core.sock") {
    for (const char* d : {"home", "config", "data-home", "state", "cache"})
      fs::create_directories(root / d);
    pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("HOME", (root / "home").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (root / "data-home").c_str(), 1);
      ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
      ::setenv("SHELL", "/bin/sh", 1);
      const std::string data = (root / "data").string();
      ::execl(core_path.c_str(), core_path.c_str(), "serve", "--data-dir", data.c_str(), nullptr);
      _exit(127);
    }
    for (int i = 0; i < 10'000; ++i) {
      const int fd = greeted(sock);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~Service() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  // A field of /proc/<pid>/status as a number (VmRSS in KiB, Threads).
  long status_field(const std::string& name) const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
    return -1;
  }
  double rss_mb() const { return static_cast<double>(status_field("VmRSS")) / 1024.0; }
  long threads() const { return status_field("Threads"); }
};

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void many_clients(const Service& service) {
  constexpr int clients = 100, requests = 1000;
  const double rss_before = service.rss_mb();
  std::vector<std::vector<double>> latencies(clients);
  std::vector<int> failures(clients, 0);
  std::vector<std::thread> threads;
  const auto t0 = Clock::now();
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      const int fd = greeted(service.sock);
      if (fd < 0) {
        failures[i] = requests;
        return;
      }
      latencies[i].reserve(requests);
      for (int r = 0; r < requests; ++r) {
        const auto s = Clock::now();
        if (!round_trip(fd, status_text)) {
          failures[i] = requests - r;
          break;
        }
        latencies[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
      }
      ::close(fd);
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<double> all;
  int failed = 0;
  for (int i = 0; i < clients; ++i) {
    all.insert(all.end(), latencies[i].begin(), latencies[i].end());
    failed += failures[i];
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double rss_after = service.rss_mb();
  const double rate = static_cast<double>(all.size()) / seconds;
  std::printf("| 100 clients x 1,000 core.status: requests/s | %.0f |\n", rate);
  std::printf("| 100 clients x 1,000 core.status: p50 / p99 ms | %.2f / %.2f |\n",
              percentile(all, 0.50), percentile(all, 0.99));
  std::printf("| 100 clients x 1,000 core.status: failed requests | %d |\n", failed);
  std::printf("| 100 clients x 1,000 core.status: service RSS before / after MB | %.1f / %.1f |\n",
              rss_before, rss_after);
}

std::vector<int> open_idle(const Service& service, int count) {
  std::vector<int> fds;
  fds.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int fd = greeted(service.sock);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  return fds;
}

void idle_connections(const Service& service) {
  constexpr int count = 2000;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double rss_start = service.rss_mb();
  const long threads_start = service.threads();
  auto fds = open_idle(service, count);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double rss_held = service.rss_mb();
  const long threads_held = service.threads();
  for (int fd : fds) ::close(fd);
  // The service notices the closes and lets go of what they held.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double rss_after = service.rss_mb();
  const long threads_after = service.threads();
  std::printf("| 2,000 idle connections: opened and greeted | %zu |\n", fds.size());
  std::printf("| 2,000 idle connections: threads start / held / after | %ld / %ld / %ld |\n",
              threads_start, threads_held, threads_after);
  std::printf("| 2,000 idle connections: RSS start / held / after MB | %.1f / %.1f / %.1f |\n",
              rss_start, rss_held, rss_after);
}

void mass_close(const Service& service) {
  constexpr int count = 1000;
  double worst = 0;
  std::vector<double> rounds;
  for (int round = 0; round < 3; ++round) {
    const int other = greeted(service.sock);
    auto fds = open_idle(service, count);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int fd : fds) ::close(fd);
    const auto t0 = Clock::now();
    const bool answered = round_trip(other, status_text);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ::close(other);
    rounds.push_back(answered ? ms : -1);
    worst = std::max(worst, answered ? ms : 1e9);
    // Let the service finish the previous round before the next.
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  std::printf(
      "| mass close of 1,000 connections: next answer on another connection, ms (rounds) | %.1f "
      "(%.1f, %.1f, %.1f) |\n",
      worst, rounds[0], rounds[1], rounds[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) core_path = argv[1];
  ::signal(SIGPIPE, SIG_IGN);
  // Thousands of connections need thousands of descriptors on this side too.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  tarv::bench::Folder folder;
  std::printf("| measure (%s) | value |\n|---|---|\n", core_path.c_str());
  {
    Service service(folder.path() / "load");
    many_clients(service);
  }
  {
    Service service(folder.path() / "idle");
    idle_connections(service);
  }
  {
    Service service(folder.path() / "close");
    mass_close(service);
  }
  return 0;
}
