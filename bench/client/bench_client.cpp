// The client's own ceiling: small calls per second and terminal output
// throughput through a bridge child that answers by itself.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "tarv/client/core_client.hpp"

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
