// Where a keystroke's time and a session open's time go: the client library
// opens sessions one after another until each shows its first line, then
// types one key at a time into `cat` in the last, with the key probe on in every
// process (TARV_KEY_PROBE), and waits for its echo. The probe's lines are
// then read back and each step is given as the median and 95th percentile
// of its time after its round began, and the median and least of its own
// step.
//
// Usage: bench_key_path [keys]   (200 by default; TARV_BENCH_OPENS opens,
// 10). Runs with a private HOME, XDG folders and data directory in a
// temporary folder, shuts the service down with its sessions at the end.
// TARV_BENCH_CORE names another build's service executable to start as
// the bridge (one that only copies, to hold beside one that hands its
// connection over: the bridge's hops are then absent from the table, its
// bytes carried by the socket).

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tarv/client/core_client.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace {

using tarv::client::CoreClient;
namespace fs = std::filesystem;

// The steps of opening a session, to its program's first output.
const std::vector<std::string> open_steps = {"bench.open",          "open.begin",
                                             "open.stored",         "start.environment",
                                             "start.spec_written",  "start.log_opened",
                                             "open.holder_started", "holder.main",
                                             "holder.start",        "holder.listening",
                                             "holder.forked",       "holder.owner",
                                             "holder.model",        "open.holder_listening",
                                             "attach.connected",    "holder.spawned",
                                             "holder.ready",        "holder.hello",
                                             "holder.welcome",      "attach.welcome",
                                             "attach.checked",      "attach.snapshot",
                                             "attach.model",        "open.attached",
                                             "open.spec_trimmed",   "open.finished",
                                             "bench.opened",        "attach.asked",
                                             "holder.read",         "bench.first_output"};

// The hops in the order a key passes them, out and back.
const std::vector<std::string> hops = {
    "bench.key",           "client.input", "client.wire", "bridge.up",   "service.in",
    "service.to_holder",   "holder.in",    "holder.pty",  "holder.read", "holder.out",
    "service.from_holder", "service.out",  "bridge.down", "client.read", "bench.echo"};

struct Stamp {
  std::string hop;
  long long ns = 0;
};

double pick(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

std::vector<Stamp> read_stamps(const fs::path& file) {
  std::vector<Stamp> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Stamp s;
    if (words >> s.hop >> s.ns) {
      // The writer thread's write is the same hop as the direct one.
      if (s.hop == "client.wire.writer") s.hop = "client.wire";
      out.push_back(std::move(s));
    }
  }
  std::sort(out.begin(), out.end(), [](const Stamp& a, const Stamp& b) { return a.ns < b.ns; });
  return out;
}

// Each round's first stamp of every hop, between its own start and end.
std::vector<std::map<std::string, long long>> per_round(const std::vector<Stamp>& stamps,
                                                        const std::string& start,
                                                        const std::string& end) {
  std::vector<std::map<std::string, long long>> rounds;
  bool open = false;
  for (const auto& s : stamps) {
    if (s.hop == start) {
      rounds.emplace_back();
      open = true;
    }
    if (!open) continue;
    rounds.back().emplace(s.hop, s.ns);
    if (s.hop == end) open = false;
  }
  return rounds;
}

// One row per hop: its time after the round's start and its own step.
void print_table(const char* title, const std::vector<std::string>& order,
                 const std::vector<std::map<std::string, long long>>& rounds) {
  // The step's least time is what it takes on a quiet machine: on a busy
  // one the medians carry the waits for a processor.
  std::printf(
      "\n| %s | after the start, median ms | p95 ms | step, median ms | step, least ms | rounds "
      "|\n",
      title);
  std::printf("|---|---|---|---|---|---|\n");
  std::string previous;
  for (const auto& hop : order) {
    std::vector<double> after, step;
    for (const auto& k : rounds) {
      auto at = k.find(hop);
      auto start = k.find(order.front());
      if (at == k.end() || start == k.end()) continue;
      after.push_back(static_cast<double>(at->second - start->second) / 1e6);
      if (!previous.empty())
        if (auto before = k.find(previous); before != k.end())
          step.push_back(static_cast<double>(at->second - before->second) / 1e6);
    }
    if (after.empty()) continue;
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %zu |\n", hop.c_str(), pick(after, 0.5),
                pick(after, 0.95), pick(step, 0.5), pick(step, 0), after.size());
    previous = hop;
  }
}

int run(int count) {
  char pattern[] = "/tmp/tarv-bench-key-path-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  for (const char* dir : {"home", "config", "data-home", "state", "cache", "runtime"})
    fs::create_directories(root / dir);
  fs::permissions(root / "runtime", fs::perms::owner_all);
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data-home").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  ::setenv("SHELL", "/bin/sh", 1);
  const fs::path probe = root / "probe.log";
  // Set before anything starts, so the bridge, the service and the holder
  // all inherit it; this process's own probe opens on its first stamp.
  ::setenv("TARV_KEY_PROBE", probe.c_str(), 1);

  const char* chosen = std::getenv("TARV_BENCH_CORE");
  const fs::path core = chosen && *chosen ? fs::path(chosen) : fs::path(TARV_CORE_EXECUTABLE);
  auto connected = CoreClient::connect(core, root / "data");
  if (!connected) {
    std::fprintf(stderr, "connect: %s\n", connected.error().render().c_str());
    return 1;
  }
  auto client = std::move(*connected);
  namespace se = tarv::client::stream_event;
  std::optional<tarv::client::TerminalStream> stream;
  auto next_output = [&](std::chrono::milliseconds wait) -> std::optional<std::string> {
    for (;;) {
      auto event = stream->events.recv_for(wait);
      if (!event || std::holds_alternative<se::Closed>(*event)) return std::nullopt;
      if (auto* out = std::get_if<se::Output>(&*event)) {
        (void)client->credit(stream->handle, out->bytes.size());
        return std::string(out->bytes.begin(), out->bytes.end());
      }
    }
  };
  // Sessions opened one after another, each until its first line shows;
  // keys go to the last one. The first open warms the paths up.
  // TARV_BENCH_OPENS sets how many are measured (10).
  const char* asked = std::getenv("TARV_BENCH_OPENS");
  const int opens = 1 + std::clamp(asked && *asked ? std::atoi(asked) : 10, 1, 100);
  for (int round = 0; round < opens; ++round) {
    if (round > 0) tarv::protocol::key_probe::stamp("bench.open");
    tarv::protocol::OpenParams params;
    params.caller_id = "bench-key-path";
    params.request_id =
        "bench-key-path-" + std::to_string(::getpid()) + "-" + std::to_string(round);
    params.cwd = root.string();
    params.executable = "/bin/sh";
    params.args = {"-c", "echo ready; exec cat"};
    params.cols = 120;
    params.rows = 40;
    auto opened = client->call<tarv::protocol::SessionOpen>(params);
    if (!opened) {
      std::fprintf(stderr, "open: %s\n", opened.error().render().c_str());
      return 1;
    }
    if (round > 0) tarv::protocol::key_probe::stamp("bench.opened");
    if (stream) (void)client->detach(stream->handle);
    auto attached = client->attach(opened->session.launch_id, 120, 40, false);
    if (!attached) {
      std::fprintf(stderr, "attach: %s\n", attached.error().render().c_str());
      return 1;
    }
    stream.emplace(std::move(*attached));
    std::string seen;
    while (seen.find("ready") == std::string::npos) {
      auto out = next_output(std::chrono::seconds(30));
      if (!out) return 1;
      seen += *out;
    }
    if (round > 0) tarv::protocol::key_probe::stamp("bench.first_output");
  }
  // Keys before the probe is read: the first ones warm every path up.
  const int warm = 20;
  for (int i = 0; i < warm + count; ++i) {
    const char key = static_cast<char>('a' + i % 26);
    if (i >= warm) tarv::protocol::key_probe::stamp("bench.key");
    if (!client->input(stream->handle,
                       tarv::protocol::ByteView(reinterpret_cast<const std::uint8_t*>(&key), 1))) {
      std::fprintf(stderr, "input failed\n");
      return 1;
    }
    for (;;) {
      auto out = next_output(std::chrono::seconds(10));
      if (!out) {
        std::fprintf(stderr, "no echo\n");
        return 1;
      }
      if (out->find(key) != std::string::npos) break;
    }
    if (i >= warm) tarv::protocol::key_probe::stamp("bench.echo");
    // Keys a moment apart, as typing is: each passes an idle path.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  (void)client->detach(stream->handle);
  tarv::json::Object stop;
  stop.set("stop_sessions", tarv::json::Value(true));
  (void)client->request("core.shutdown", tarv::json::Value(std::move(stop)));
  client->close();
  client.reset();

  const auto stamps = read_stamps(probe);
  print_table("session open step", open_steps,
              per_round(stamps, "bench.open", "bench.first_output"));
  print_table("key hop", hops, per_round(stamps, "bench.key", "bench.echo"));
  std::error_code ignored;
  for (int attempt = 0; attempt < 50 && fs::exists(root); ++attempt) {
    fs::remove_all(root, ignored);
    if (fs::exists(root)) ::usleep(100'000);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc > 1 ? std::atoi(argv[1]) : 200); }
