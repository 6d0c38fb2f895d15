#pragma once
// Hands a stream of the core client (notifications, connection events)
// to a UI task: a thread of its own waits on the client's queue and passes
// each item on through a UI channel that wakes the loop. When the UI side
// lets go, the thread notices within a poll interval, drops the client's
// queue (ending that subscription in the client) and ends.

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "shell/background.hpp"
#include "tarv/client/channel.hpp"
#include "tarv/ui/channel.hpp"

namespace tarv::runtime {

inline constexpr std::chrono::milliseconds forward_poll{100};

template <class T>
class Forwarded {
 public:
  Forwarded(ui::Receiver<T> rx, std::shared_ptr<std::atomic<bool>> gone)
      : rx_(std::move(rx)), gone_(std::move(gone)) {}
  Forwarded(Forwarded&&) noexcept = default;
  Forwarded& operator=(Forwarded&&) noexcept = default;
  ~Forwarded() {
    if (gone_) gone_->store(true);
  }
  // The next item, or none once the client's queue has ended.
  auto recv() { return rx_.recv(); }
  std::optional<T> try_recv() { return rx_.try_recv(); }

 private:
  ui::Receiver<T> rx_;
  std::shared_ptr<std::atomic<bool>> gone_;
};

template <class T>
std::expected<Forwarded<T>, std::string> forward(ui::Executor& executor, client::Receiver<T> source,
                                                 ThreadSpawner& spawner) {
  auto [tx, rx] = ui::channel<T>(executor);
  auto gone = std::make_shared<std::atomic<bool>>(false);
  try {
    spawner.spawn([source = std::move(source), tx = std::move(tx), gone]() mutable {
      while (!gone->load()) {
        client::Wait status{};
        auto item = source.recv_for(forward_poll, &status);
        if (status == client::Wait::ended) return;
        if (item && !tx.send(std::move(*item))) return;
      }
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(spawn_failed) + ": " + e.what());
  }
  return Forwarded<T>(std::move(rx), std::move(gone));
}

template <class T>
std::expected<Forwarded<T>, std::string> forward(ui::Executor& executor,
                                                 client::Receiver<T> source) {
  ThreadSpawner spawner;
  return forward(executor, std::move(source), spawner);
}

}  // namespace tarv::runtime
