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

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../common/temp_folder.hpp"
#include "service_process.hpp"

namespace {

using tarv::bench::greeted;
using tarv::bench::round_trip;
using tarv::bench::status_text;
using Service = tarv::bench::ServiceProcess;
using Clock = std::chrono::steady_clock;

std::string core_path = TARV_CORE_PATH;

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
      const int fd = greeted(service.sock());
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
    const int fd = greeted(service.sock());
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
    const int other = greeted(service.sock());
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
    Service service(core_path, folder.path() / "load");
    many_clients(service);
  }
  {
    Service service(core_path, folder.path() / "idle");
    idle_connections(service);
  }
  {
    Service service(core_path, folder.path() / "close");
    mass_close(service);
  }
  return 0;
}
