// Small calls per second, a key's echo and terminal output throughput: the
// client's own ceiling through a bridge child that answers by itself, and
// the same through the real bridge to a real service in a scratch data
// directory (TARV_BENCH_CORE names another build's service executable to
// start instead).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"

namespace {

using tarv::client::CoreClient;

std::shared_ptr<CoreClient>& shared_client() {
  static std::shared_ptr<CoreClient> client = [] {
    auto connected = CoreClient::connect(TARV_ECHO_BRIDGE, std::filesystem::temp_directory_path());
    if (!connected) std::abort();
    return std::move(*connected);
  }();
  return client;
}

void BM_SmallCalls(benchmark::State& state) {
  auto& client = shared_client();
  const tarv::json::Value params = tarv::json::Object{};
  for (auto _ : state) {
    auto reply = client->request("core.status", params);
    if (!reply) state.SkipWithError(reply.error().render().c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallCalls)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

#ifdef TARV_CORE_EXECUTABLE
// The service executable the client starts as its bridge: this build's,
// or TARV_BENCH_CORE (another build's, to hold a bridge that only copies
// beside one that hands its connection over).
std::filesystem::path core_executable() {
  const char* chosen = std::getenv("TARV_BENCH_CORE");
  return chosen && *chosen ? std::filesystem::path(chosen)
                           : std::filesystem::path(TARV_CORE_EXECUTABLE);
}

// A service started by the client's bridge in a scratch data directory,
// shut down (with its sessions) and removed when the benchmark ends.
class ScratchService {
 public:
  ScratchService() {
    char pattern[] = "/tmp/tarv-bench-client-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    root_ = pattern;
    auto connected = CoreClient::connect(core_executable(), root_ / "data");
    if (!connected) std::abort();
    client_ = std::move(*connected);
  }
  ~ScratchService() {
    tarv::json::Object stop;
    stop.set("stop_sessions", tarv::json::Value(true));
    (void)client_->request("core.shutdown", tarv::json::Value(std::move(stop)));
    client_->close();
    client_.reset();
    // The service may still be writing while it ends: try again briefly.
    std::error_code ignored;
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::filesystem::remove_all(root_, ignored);
      if (!std::filesystem::exists(root_)) break;
      ::usleep(100'000);
    }
  }
  const std::shared_ptr<CoreClient>& client() const { return client_; }

 private:
  std::filesystem::path root_;
  std::shared_ptr<CoreClient> client_;
};

const std::shared_ptr<CoreClient>& service_client() {
  static ScratchService service;
  return service.client();
}

void BM_ServiceSmallCalls(benchmark::State& state) {
  const auto& client = service_client();
  const tarv::json::Value params = tarv::json::Object{};
  for (auto _ : state) {
    auto reply = client->request("core.status", params);
    if (!reply) state.SkipWithError(reply.error().render().c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServiceSmallCalls)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

// One key into `cat` in a shell session of the scratch service and its
// echo back, one at a time: the whole way through the client, the service
// and the holder, as typing goes.
void BM_ServiceKeyEcho(benchmark::State& state) {
  const auto& client = service_client();
  tarv::protocol::OpenParams params;
  params.caller_id = "bench-client";
  params.request_id = "bench-echo-" + std::to_string(::getpid());
  params.cwd = std::filesystem::temp_directory_path().string();
  params.executable = "/bin/sh";
  params.args = {"-c", "stty raw -echo; echo echo-ready; exec cat"};
  params.cols = 80;
  params.rows = 24;
  auto opened = client->call<tarv::protocol::SessionOpen>(params);
  if (!opened) return state.SkipWithError(opened.error().render().c_str());
  auto stream = client->attach(opened->session.launch_id, 80, 24, false);
  if (!stream) return state.SkipWithError(stream.error().render().c_str());
  // Waits for `needle` in the output, crediting what came, as a view does.
  std::string seen;
  auto wait_for = [&](std::string_view needle) {
    while (seen.find(needle) == std::string::npos) {
      auto event = stream->events.recv_for(std::chrono::seconds(10));
      if (!event) return false;
      if (auto* out = std::get_if<tarv::client::stream_event::Output>(&*event)) {
        seen.append(reinterpret_cast<const char*>(out->bytes.data()), out->bytes.size());
        (void)client->credit(stream->handle, out->bytes.size());
      }
    }
    seen.clear();
    return true;
  };
  if (!wait_for("echo-ready")) return state.SkipWithError("the session never became ready");
  char key = 'a';
  for (auto _ : state) {
    key = key == 'z' ? 'a' : static_cast<char>(key + 1);
    if (!client->input(stream->handle,
                       tarv::protocol::ByteView(reinterpret_cast<const std::uint8_t*>(&key), 1)) ||
        !wait_for(std::string_view(&key, 1))) {
      state.SkipWithError("no echo");
      break;
    }
  }
  (void)client->detach(stream->handle);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServiceKeyEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A shell session of the scratch service prints a file of scrolling text
// with `cat`; the client reads the whole stream, crediting as it goes, up
// to the marker the shell prints afterwards. This is the figure to hold
// beside the runtime's own end-to-end benchmark.
class StreamSource {
 public:
  explicit StreamSource(const std::shared_ptr<CoreClient>& client) : client_(client) {
    path_ = std::filesystem::temp_directory_path() /
            ("tarv-bench-stream-" + std::to_string(::getpid()));
    std::string text;
    for (int n = 0; text.size() < stream_bytes; ++n)
      text += "line " + std::to_string(n) +
              " the quick brown fox jumps over the lazy dog 0123456789 abcdefghij\r\n";
    text.resize(stream_bytes);
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);

    tarv::protocol::OpenParams params;
    params.caller_id = "bench-client";
    params.request_id = "bench-stream-" + std::to_string(::getpid());
    params.cwd = std::filesystem::temp_directory_path().string();
    params.executable = "/bin/sh";
    params.cols = 120;
    params.rows = 40;
    auto opened = client_->call<tarv::protocol::SessionOpen>(params);
    if (!opened) std::abort();
    launch_ = opened->session.launch_id;
  }
  ~StreamSource() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

  static constexpr std::size_t stream_bytes = std::size_t{64} << 20;
  // The frame codec takes at most 262,144 bytes of credit in one frame.
  static constexpr std::uint64_t max_grant = 128 * 1024;

  // One full print of the file, read the way a view reads it; returns the
  // bytes seen (rebuilds after a re-attach included), or -1.
  std::int64_t print_once(int round) {
    const std::string marker = "END-" + std::to_string(round * 7);
    auto stream = attach_and_rebuild(nullptr);
    if (!stream) return -1;
    const std::string command =
        "cat " + path_.string() + "; echo END-$((" + std::to_string(round) + "*7))\n";
    (void)client_->input(
        stream->handle, tarv::protocol::ByteView(
                            reinterpret_cast<const std::uint8_t*>(command.data()), command.size()));
    std::int64_t bytes = 0;
    std::string tail;
    for (;;) {
      const Read read = read_until(*stream, marker, bytes, tail);
      if (read == Read::marker) break;
      if (read == Read::failed) return -1;
      // The view fell behind its queue of events: like the desktop's
      // view, it attaches again and reads on from the rebuilt screen.
      ++resyncs;
      (void)client_->detach(stream->handle);
      stream = attach_and_rebuild(&tail);
      if (!stream) return -1;
      if (tail.find(marker) != std::string::npos) break;
    }
    (void)client_->detach(stream->handle);
    return bytes;
  }

  int resyncs = 0;

 private:
  enum class Read { marker, overflowed, failed };

  // Attaches and credits the whole rebuild, since the service takes input
  // only from a viewer that has; the rebuild's text goes into `seen`.
  std::optional<tarv::client::TerminalStream> attach_and_rebuild(std::string* seen) {
    auto stream = client_->attach(launch_, 120, 40, false);
    if (!stream) {
      std::fprintf(stderr, "attach: %s\n", stream.error().render().c_str());
      return std::nullopt;
    }
    std::uint64_t rebuilt = 0;
    while (rebuilt < stream->rebuild_bytes) {
      auto event = stream->events.recv_for(std::chrono::seconds(60));
      if (!event || std::holds_alternative<tarv::client::stream_event::Closed>(*event))
        return std::nullopt;
      if (auto* out = std::get_if<tarv::client::stream_event::Output>(&*event)) {
        rebuilt += out->bytes.size();
        if (seen) seen->append(reinterpret_cast<const char*>(out->bytes.data()), out->bytes.size());
        if (!client_->credit(stream->handle, out->bytes.size())) return std::nullopt;
      }
    }
    return std::move(*stream);
  }

  // Reads output until the marker shows. Credit goes back in grants, as a
  // view returns it once it has drawn what it had: a grant per frame could
  // overrun the client's 64-frame writer queue, which ends the connection.
  Read read_until(tarv::client::TerminalStream& stream, const std::string& marker,
                  std::int64_t& bytes, std::string& tail) {
    using tarv::client::Wait;
    std::uint64_t owed = 0;
    for (;;) {
      Wait waited = Wait::item;
      auto event = stream.events.recv_for(std::chrono::milliseconds(1), &waited);
      if (!event && waited == Wait::timeout) {
        if (owed > 0 && !client_->credit(stream.handle, owed)) return Read::failed;
        owed = 0;
        event = stream.events.recv_for(std::chrono::seconds(60), &waited);
      }
      if (!event) {
        if (waited == Wait::ended && client_->take_stream_overflow(stream.handle))
          return Read::overflowed;
        std::fprintf(stderr, "%s after %lld bytes\n",
                     waited == Wait::timeout ? "no output for 60 s" : "stream ended",
                     static_cast<long long>(bytes));
        return Read::failed;
      }
      if (auto* closed = std::get_if<tarv::client::stream_event::Closed>(&*event)) {
        std::fprintf(stderr, "stream closed (%s)\n", closed->reason.c_str());
        return Read::failed;
      }
      auto* out = std::get_if<tarv::client::stream_event::Output>(&*event);
      if (!out) continue;
      bytes += static_cast<std::int64_t>(out->bytes.size());
      owed += out->bytes.size();
      if (owed >= max_grant) {
        if (!client_->credit(stream.handle, owed)) return Read::failed;
        owed = 0;
      }
      tail.append(reinterpret_cast<const char*>(out->bytes.data()), out->bytes.size());
      // The echoed command line holds "END-$((", never the result itself.
      if (tail.find(marker) != std::string::npos) return Read::marker;
      if (tail.size() > 256) tail.erase(0, tail.size() - 256);
    }
  }

  std::shared_ptr<CoreClient> client_;
  std::filesystem::path path_;
  std::string launch_;
};

void BM_ServiceStreamOutput(benchmark::State& state) {
  static StreamSource source(service_client());
  std::int64_t bytes = 0;
  int round = 0;
  for (auto _ : state) {
    const std::int64_t seen = source.print_once(++round);
    if (seen < 0) {
      state.SkipWithError("the session's stream ended or stalled");
      break;
    }
    // The file's size: what the view had to show, whatever a re-attach
    // let it skip.
    bytes += static_cast<std::int64_t>(StreamSource::stream_bytes);
  }
  state.SetBytesProcessed(bytes);
  state.counters["resyncs"] = source.resyncs;
}
BENCHMARK(BM_ServiceStreamOutput)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

// 200 frames of 16 KiB per attach, read by the view as they arrive and
// credited back frame by frame.
void BM_StreamOutput(benchmark::State& state) {
  auto& client = shared_client();
  constexpr int frames = 200;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto stream = client->attach(std::to_string(frames), 80, 24, false);
    if (!stream) {
      state.SkipWithError(stream.error().render().c_str());
      break;
    }
    for (int i = 0; i < frames; ++i) {
      auto event = stream->events.recv();
      if (!event) break;
      if (auto* out = std::get_if<tarv::client::stream_event::Output>(&*event)) {
        bytes += static_cast<std::int64_t>(out->bytes.size());
        (void)client->credit(stream->handle, out->bytes.size());
      }
    }
    (void)client->detach(stream->handle);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StreamOutput)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
