// tarv-core's entry: builds the argument list, then either runs the chosen
// mode directly, or, for "serve", runs the service on a worker thread while
// the main thread keeps the platform loop turning.

#include <malloc.h>

#include <cstdio>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_syntax.hpp"
#include "invocation.hpp"
#include "tarv/platform/main_loop.hpp"
#include "tarv/providers/execution_environment.hpp"

namespace {

using tarv::core_main::ModeResult;
using tarv::platform::Error;

std::vector<std::string> argument_list(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A process serial number the system's launcher may append.
    if (a.starts_with("-psn_")) continue;
    args.push_back(std::move(a));
  }
  return args;
}

ModeResult host_service(const char* argv0, std::vector<std::string> args) {
  // One heap for all the service's threads: an arena per thread keeps each
  // thread's freed memory apart (megabytes for a dozen threads that mostly
  // sleep), and the service's threads seldom allocate at the same time.
  // Set before any thread starts.
  ::mallopt(M_ARENA_MAX, 1);
  // A terminal's cell blocks (400 kB) stay mapped blocks of their own, of
  // zeros from the kernel that cost only the rows written: left to itself
  // the allocator raises this bound past them once one such block is
  // freed, and later blocks then come from the heap, wiped whole.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // The built-in search path is installed in this process's environment,
  // which is safe only while it has one thread.
  auto environment = tarv::providers::ExecutionEnvironment::initialize_before_threads();
  if (!environment) {
    const std::string text = "agent search path not installed: " + environment.error() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  tarv::providers::ExecutionEnvironment* shared = environment ? environment->get() : nullptr;
  tarv::platform::MainLoop loop;
  std::promise<void> probe;
  auto probed = probe.get_future();
  auto answered = std::make_shared<std::promise<void>>(std::move(probe));
  if (auto r = loop.enqueue([answered] { answered->set_value(); }); !r) return r;

  std::promise<ModeResult> result;
  auto outcome = result.get_future();
  std::thread worker;
  try {
    worker = std::thread([&] {
      ModeResult r;
      try {
        // The service starts only once the main thread has shown that it
        // runs the loop's jobs.
        probed.get();
        r = tarv::core_main::run(argv0, std::move(args), shared, &loop);
      } catch (const std::future_error&) {
        r = std::unexpected(Error("notification_loop_start_failed"));
      } catch (...) {
        r = std::unexpected(Error("core_worker_panicked"));
      }
      result.set_value(std::move(r));
      loop.wake();
    });
  } catch (...) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  // The worker wakes the loop when it ends and the loop's sources bound
  // its sleep themselves (a loop without its wake-up descriptor turns
  // every second on its own), so an idle service sleeps here for good.
  while (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    loop.run_slice(std::chrono::hours(24));
  worker.join();
  loop.stop();
  return outcome.get();
}

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = argument_list(argc, argv);
  const char* argv0 = argc > 0 ? argv[0] : "";
  if (!tarv::core_main::invoked_as_hook_emitter(argv0)) {
    using Kind = tarv::core_main::CommandLineCheck::Kind;
    const auto checked = tarv::core_main::check_command_line(args);
    if (checked.kind == Kind::help) {
      print(stdout, checked.text);
      return 0;
    }
    if (checked.kind == Kind::misuse) {
      // Every error of the command line ends as any other: status 1.
      print(stderr, "Error: " + checked.text);
      return 1;
    }
  }
  const bool serving = !args.empty() && args.front() == "serve";
  ModeResult outcome =
      serving ? host_service(argv0, std::move(args)) : tarv::core_main::run(argv0, std::move(args));
  if (outcome) return 0;
  const std::string text = "Error: " + outcome.error().chain() + "\n";
  // A service's log on a full disk cannot take the reason: its standard
  // output, which its starter reads, is told instead. (Other modes' output
  // may be a protocol stream.)
  if ((std::fwrite(text.data(), 1, text.size(), stderr) != text.size() ||
       std::fflush(stderr) != 0) &&
      serving)
    print(stdout, text);
  return 1;
}
