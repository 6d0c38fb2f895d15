#pragma once
// The one way a desktop view runs a blocking job (a service call): on a new
// thread of its own, its single value handed back through a one-slot
// channel that wakes the UI loop. The UI task awaits `recv()`: a value, or
// nothing when the job ended without one (it threw).
//
// A thread that cannot be started is an error value for the caller, never
// an end of the program: the caller shows it like any failed call.

#include <expected>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "tarv/ui/channel.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::runtime {

inline constexpr std::string_view spawn_failed = "failed_to_spawn_thread";

template <class T>
using Receiver = ui::Receiver<T>;

// Spawning is passed in so tests can refuse it; the default starts a
// detached std::thread.
struct ThreadSpawner {
  virtual ~ThreadSpawner() = default;
  virtual void spawn(std::move_only_function<void()> body) {
    std::thread(std::move(body)).detach();
  }
};

template <class Job>
std::expected<Receiver<std::invoke_result_t<Job&>>, std::string> background(
    ui::Executor& executor, Job job, ThreadSpawner& spawner) {
  using T = std::invoke_result_t<Job&>;
  auto [sender, receiver] = ui::channel<T>(executor, 1);
  try {
    spawner.spawn([job = std::move(job), sender = std::move(sender)]() mutable {
      // A job that throws ends without a value: the sender is dropped and
      // the waiting task sees the channel closed and empty.
      try {
        sender.send(job());
      } catch (...) {
      }
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(spawn_failed) + ": " + e.what());
  }
  return std::move(receiver);
}

template <class Job>
std::expected<Receiver<std::invoke_result_t<Job&>>, std::string> background(ui::Executor& executor,
                                                                            Job job) {
  ThreadSpawner spawner;
  return background(executor, std::move(job), spawner);
}

}  // namespace tarv::runtime
