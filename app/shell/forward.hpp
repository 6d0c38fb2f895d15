#pragma once
// Hands a stream of the core client (notifications, connection events)
// to a UI task: a thread of its own waits on the client's queue and passes
// each item on through a UI channel that wakes the loop. The thread sleeps
// in that wait until an item or the queue's end comes; when the UI side
// lets go, it releases the client's queue (ending that subscription in the
// client), which ends the wait and the thread at once.

#include <expected>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "shell/background.hpp"
#include "tarv/client/channel.hpp"
#include "tarv/ui/channel.hpp"

namespace tarv::runtime {

template <class T>
class Forwarded {
 public:
  Forwarded(ui::Receiver<T> rx, typename client::Receiver<T>::Release release)
      : rx_(std::move(rx)), release_(std::move(release)) {}
  Forwarded(Forwarded&& other) noexcept
      : rx_(std::move(other.rx_)), release_(std::exchange(other.release_, {})) {}
  Forwarded& operator=(Forwarded&& other) noexcept {
    if (this != &other) {
      release_();
      rx_ = std::move(other.rx_);
      release_ = std::exchange(other.release_, {});
    }
    return *this;
  }
  Forwarded(const Forwarded&) = delete;
  Forwarded& operator=(const Forwarded&) = delete;
  ~Forwarded() { release_(); }
  // The next item, or none once the client's queue has ended.
  auto recv() { return rx_.recv(); }
  std::optional<T> try_recv() { return rx_.try_recv(); }

 private:
  ui::Receiver<T> rx_;
  typename client::Receiver<T>::Release release_;
};

template <class T>
std::expected<Forwarded<T>, std::string> forward(ui::Executor& executor, client::Receiver<T> source,
                                                 ThreadSpawner& spawner) {
  auto [tx, rx] = ui::channel<T>(executor);
  auto release = source.releaser();
  try {
    spawner.spawn([source = std::move(source), tx = std::move(tx)]() mutable {
      // Nothing but an item or the queue's end (its close, or the release
      // when the UI side goes) wakes this thread.
      while (auto item = source.recv())
        if (!tx.send(std::move(*item))) return;
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(spawn_failed) + ": " + e.what());
  }
  return Forwarded<T>(std::move(rx), std::move(release));
}

template <class T>
std::expected<Forwarded<T>, std::string> forward(ui::Executor& executor,
                                                 client::Receiver<T> source) {
  ThreadSpawner spawner;
  return forward(executor, std::move(source), spawner);
}

}  // namespace tarv::runtime
