// The desktop window against a real service, offscreen:
// - start to the first frame that shows the session list, with the
//   service holding 200 sessions (a new window, bridge and connection each
//   time);
// - the desktop's resident memory with 10 open shell sessions, each shown
//   once in the pane.
// Everything runs in a scratch folder with a private home; the service is
// shut down with its sessions at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "root/desktop.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/ui/testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarv::client::CoreClient;

class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/tarv-bench-desktop-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    root_ = pattern;
    for (auto d : {data(), project(), root_ / "home", root_ / "run"}) fs::create_directories(d);
    fs::permissions(data(), fs::perms::owner_all);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "home/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "home/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "home/.cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root_ / "home/.local/state").c_str(), 1);
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("TARV_DATA_DIR", data().c_str(), 1);
    auto connected = CoreClient::connect(TARV_CORE_EXECUTABLE, data());
    if (!connected) std::abort();
    client_ = std::move(*connected);
  }
  ~Scratch() {
    tarv::json::Object stop;
    stop.set("stop_sessions", tarv::json::Value(true));
    (void)client_->request("core.shutdown", tarv::json::Value(std::move(stop)));
    client_->close();
    // The service may still be writing while it ends: try again briefly.
    std::error_code ignored;
    for (int attempt = 0; attempt < 50; ++attempt) {
      fs::remove_all(root_, ignored);
      if (!fs::exists(root_)) break;
      ::usleep(100'000);
    }
  }
  fs::path data() const { return root_ / "data"; }
  fs::path project() const { return root_ / "project"; }

  // Opens `n` sessions running `program`; returns the last launch id.
  std::string open(int n, const std::string& program) {
    std::string last;
    for (int i = 0; i < n; ++i) {
      auto params = tarv::api::session_open_request(tarv::api::request_id(), project().string(),
                                                    program, {}, std::nullopt, std::nullopt);
      auto opened = tarv::api::operation_request<tarv::client::SessionOpen>(*client_, params,
                                                                            params.request_id);
      if (!opened) std::abort();
      last = opened->session.launch_id;
    }
    return last;
  }

 private:
  fs::path root_;
  std::shared_ptr<CoreClient> client_;
};

tarv::options::Options options_for(const Scratch& s) {
  tarv::options::Options o;
  o.data_dir = s.data();
  o.cwd = s.project();
  o.command = "/bin/sh";
  return o;
}

void BM_StartToSessionList(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  const auto newest = scratch.open(static_cast<int>(state.range(0)), "/bin/true");
  for (auto _ : state) {
    tarv::ui::testing::TestApp t;
    const auto start = std::chrono::steady_clock::now();
    auto desktop = tarv::app::Desktop::create(t.app(), options_for(scratch));
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
      d.use_core_executable(TARV_CORE_EXECUTABLE);
    });
    auto w = t.open({1200, 800}, desktop);
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.start(w.window(), cx);
    });
    if (!t->run_until([&] { return w.find(tarv::app::sidebar::row_id(newest)).has_value(); },
                      std::chrono::milliseconds(20000))) {
      state.SkipWithError("the session list never showed");
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_StartToSessionList)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

double resident_mib() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

void BM_ResidentMemoryWithOpenSessions(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  scratch.open(static_cast<int>(state.range(0)), "/bin/sh");
  for (auto _ : state) {
    tarv::ui::testing::TestApp t;
    auto desktop = tarv::app::Desktop::create(t.app(), options_for(scratch));
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
      d.use_core_executable(TARV_CORE_EXECUTABLE);
    });
    auto w = t.open({1200, 800}, desktop);
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.start(w.window(), cx);
    });
    if (!t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000))) {
      state.SkipWithError("never synced");
      return;
    }
    std::vector<std::string> launches;
    for (const auto& s : desktop.read().data().sessions) launches.push_back(s.launch_id);
    for (const auto& launch : launches) {
      desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
        d.select_launch(launch, cx);
      });
      t->run_until([&] { return desktop.read().terminals().view(launch).has_value(); },
                   std::chrono::milliseconds(5000));
      t->run_until([] { return false; }, std::chrono::milliseconds(100));
    }
    state.counters["rss_mib"] = resident_mib();
  }
}
BENCHMARK(BM_ResidentMemoryWithOpenSessions)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
