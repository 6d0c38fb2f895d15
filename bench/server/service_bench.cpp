// Service benchmarks, printed as one table:
//  - "hello" and "core.status" round trips per second on 1 and on 32
//    connections (each connection sends one request and waits for its reply);
//  - cold start: `tarv-core serve` in a new data directory until the first
//    answered "hello", beside `tmux -f /dev/null new-session -d` followed by a
//    successful `tmux ls`, both in the same run.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service_process.hpp"

namespace {

namespace fs = std::filesystem;
using tarv::bench::connect_to;
using tarv::bench::hello_text;
using tarv::bench::round_trip;
using tarv::bench::status_text;
using Service = tarv::bench::ServiceProcess;
using Clock = std::chrono::steady_clock;

std::string core_path = TARV_CORE_PATH;

pid_t spawn(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int run_wait(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double round_trips_per_second(const fs::path& sock, int connections, const std::string& request) {
  std::atomic<bool> stop{false};
  std::atomic<long> total{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&] {
      int fd = connect_to(sock);
      if (fd < 0 || !round_trip(fd, hello_text)) return;
      long n = 0;
      while (!stop.load(std::memory_order_relaxed) && round_trip(fd, request)) ++n;
      total += n;
      ::close(fd);
    });
  }
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  stop = true;
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return static_cast<double>(total.load()) / seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double tmux_cold_start_ms(const fs::path& dir) {
  const std::string sock = (dir / "tmux.sock").string();
  const auto t0 = Clock::now();
  run_wait({"/usr/bin/tmux", "-f", "/dev/null", "-S", sock, "new-session", "-d"});
  while (run_wait({"/usr/bin/tmux", "-S", sock, "ls"}) != 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  run_wait({"/usr/bin/tmux", "-S", sock, "kill-server"});
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) core_path = argv[1];
  ::signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/tarv-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);

  std::printf("| measure | tarv-core | peer |\n|---|---|---|\n");
  {
    Service service(core_path, root / "rt");
    for (int connections : {1, 32}) {
      const double hello = round_trips_per_second(service.sock(), connections, hello_text);
      const double status = round_trips_per_second(service.sock(), connections, status_text);
      std::printf("| hello round trips/s, %d connection%s | %.0f | |\n", connections,
                  connections == 1 ? "" : "s", hello);
      std::printf("| core.status round trips/s, %d connection%s | %.0f | |\n", connections,
                  connections == 1 ? "" : "s", status);
    }
  }
  std::vector<double> cold, warm, tmux;
  for (int i = 0; i < 7; ++i) {
    const fs::path dir = root / ("cold" + std::to_string(i));
    {
      Service s(core_path, dir);
      cold.push_back(s.started_ms());
    }
    {
      Service s(core_path, dir);  // the same directory again: the store exists now
      warm.push_back(s.started_ms());
    }
    fs::create_directories(root / ("tmux" + std::to_string(i)));
    tmux.push_back(tmux_cold_start_ms(root / ("tmux" + std::to_string(i))));
  }
  std::printf(
      "| cold start to first answered hello, new data directory (median of 7), ms | %.1f | tmux "
      "new-session -d + ls: %.1f |\n",
      median(cold), median(tmux));
  std::printf(
      "| start to first answered hello, existing data directory (median of 7), ms | %.1f | |\n",
      median(warm));
  fs::remove_all(root);
  return 0;
}
