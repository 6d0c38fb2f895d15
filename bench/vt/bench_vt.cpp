// Throughput and memory of our terminal engine beside libvterm, on the
// same deterministic byte streams fed in 8 KiB writes. A summary table at
// the end gives our speed as a multiple of libvterm's for each stream.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "byte_streams.hpp"
#include "engine_terminal.hpp"
#include "heap_usage.hpp"
#include "libvterm_terminal.hpp"
#include "snapshot_bench.hpp"

namespace tarv::vt::bench {
namespace {

struct Stream {
  const char* name;
  std::string (*make)();
};

// Sizes chosen so one pass takes tens of milliseconds in libvterm: long
// enough to average out, short enough for a quick run.
const std::vector<Stream>& streams() {
  static const std::vector<Stream> all = {
      {"plain_ascii_scrolling", [] { return plain_ascii_lines(30'000); }},
      {"dense_sgr_truecolor", [] { return dense_truecolor_sgr(2'000); }},
      {"alt_screen_cursor_writes", [] { return alt_screen_cursor_writes(100'000); }},
      {"cjk_and_emoji", [] { return cjk_and_emoji_lines(10'000); }},
      {"cat_sgr_lines", [] { return cat_sgr_lines(20'000); }},
      {"cat_cjk_lines", [] { return cat_cjk_lines(20'000); }},
  };
  return all;
}

const std::string& stream_bytes(const Stream& s) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(s.name);
  if (it == cache.end()) it = cache.emplace(s.name, s.make()).first;
  return it->second;
}

template <class Terminal>
void throughput(benchmark::State& state, const Stream& s) {
  const std::string& bytes = stream_bytes(s);
  Terminal term(kRows, kCols, kScrollbackLines);
  // Untimed passes first until the scrollback is full (or the stream does
  // not scroll), so every timed pass pays for dropping the oldest lines
  // rather than for memory that later passes reuse.
  std::size_t lines = 0;
  for (int pass = 0; pass < 32; ++pass) {
    feed_in_chunks(bytes, [&](const char* p, std::size_t n) { term.write(p, n); });
    const std::size_t now = term.scrollback_lines();
    if (now >= static_cast<std::size_t>(kScrollbackLines) || now == lines) break;
    lines = now;
  }
  for (auto _ : state) {
    feed_in_chunks(bytes, [&](const char* p, std::size_t n) { term.write(p, n); });
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

// Heap held by a terminal whose 10,000-line scrollback is full of
// 120-column lines. Only meaningful in a build without sanitizers.
template <class Terminal>
void scrollback_memory(benchmark::State& state) {
  const std::string bytes = full_width_lines(kScrollbackLines + kRows);
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    {
      Terminal term(kRows, kCols, kScrollbackLines);
      feed_in_chunks(bytes, [&](const char* p, std::size_t n) { term.write(p, n); });
      const std::size_t after = heap_in_use();
      const double mib = static_cast<double>(after - before) / (1024.0 * 1024.0);
      state.counters["heap_MiB"] = mib;
      state.counters["lines"] = static_cast<double>(term.scrollback_lines());
      if constexpr (requires { term.page_bytes(); }) {
        state.counters["pages_MiB"] = static_cast<double>(term.page_bytes()) / (1024.0 * 1024.0);
      }
      if constexpr (requires { term.history_copy_bytes(); }) {
        state.counters["history_copy_MiB"] =
            static_cast<double>(term.history_copy_bytes()) / (1024.0 * 1024.0);
      }
    }
  }
}

// Console output plus a last table: ours over libvterm, per stream. Each
// side counts with its best repetition: on a shared machine the slow ones
// measure the neighbours, not the code.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      const auto slash = name.find('/');
      const auto rate = run.counters.find("bytes_per_second");
      if (slash == std::string::npos || rate == run.counters.end()) continue;
      double& best = speeds_[name.substr(0, slash)][name.substr(slash + 1)];
      best = std::max(best, rate->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %14s %14s %8s   (best repetition of each)\n", "stream", "libvterm MB/s",
                "tarv MB/s", "ratio");
    for (const auto& [stream, sides] : speeds_) {
      const auto lv = sides.find("libvterm");
      const auto ours = sides.find("tarv");
      const double lv_mb = lv == sides.end() ? 0 : lv->second / 1e6;
      const double our_mb = ours == sides.end() ? 0 : ours->second / 1e6;
      if (our_mb > 0 && lv_mb > 0) {
        std::printf("%-28s %14.1f %14.1f %7.1fx\n", stream.c_str(), lv_mb, our_mb, our_mb / lv_mb);
      } else {
        std::printf("%-28s %14.1f %14s %8s\n", stream.c_str(), lv_mb, "-", "-");
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> speeds_;
};

void register_all() {
  for (const Stream& s : streams()) {
    const std::string base = s.name;
    benchmark::RegisterBenchmark((base + "/libvterm").c_str(), [&s](benchmark::State& st) {
      throughput<LibvtermTerminal>(st, s);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/tarv").c_str(), [&s](benchmark::State& st) {
      throughput<EngineTerminal>(st, s);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("scrollback_memory_10000x120/libvterm",
                               scrollback_memory<LibvtermTerminal>)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scrollback_memory_10000x120/tarv",
                               scrollback_memory<EngineTerminal>)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  register_snapshot_benchmarks();
}

}  // namespace
}  // namespace tarv::vt::bench

int main(int argc, char** argv) {
  // Five repetitions unless asked otherwise, for the best-of table.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  bool has_repetitions = false;
  for (int i = 1; i < argc; ++i)
    has_repetitions |= std::string_view(argv[i]).starts_with("--benchmark_repetitions");
  if (!has_repetitions) args.push_back(repetitions.data());
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tarv::vt::bench::register_all();
  tarv::vt::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
