/*
 * Turns items of an invalidation feed into JSON text for one connection. The constructor installs
 * a watcher that posts a drain job, and the job empties the receiver. Both reach the shared state
 * through weak pointers, so one that runs after the relay is gone does nothing.
 */
#include "desktop/file_change_relay.hpp"

#include <atomic>
#include <chrono>

#include <boost/asio/post.hpp>

#include "tarv/files/file_service.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::server {

struct FileChangeRelay::State {
  State(files::InvalidationFeed::Receiver r, std::function<void(std::string)> d)
      : receiver(std::move(r)), deliver(std::move(d)) {}

  // On the worker: everything that waits, in order.
  void drain() {
    // Lowered before the first receive: an item arriving during the loop can then post another
    // drain. Lowered after the last receive, an item that slipped in between would sit unread
    // until a later one woke the relay.
    posted.store(false, std::memory_order_release);
    for (;;) {
      auto got = receiver.receive(std::chrono::milliseconds(0));
      protocol::FileChange change;
      if (got.lagged) {
        // Lost invalidations: the desktop reloads every watched folder.
        change.resync = true;
      } else if (got.item) {
        change.cwd = got.item->cwd;
        if (!got.item->path.empty()) change.path = got.item->path;
        change.revision = got.item->revision;
      } else {
        return;
      }
      deliver(protocol::notification_text("files.changed", json::to_value(change)));
    }
  }

  files::InvalidationFeed::Receiver receiver;
  std::function<void(std::string)> deliver;
  std::atomic<bool> posted{false};
};

FileChangeRelay::FileChangeRelay(files::FileService& service,
                                 const boost::asio::any_io_executor& ex,
                                 std::function<void(std::string)> deliver)
    // Subscribed here, before the connection reads its first request, so no
    // invalidation after a watch call is missed.
    : state_(std::make_shared<State>(service.subscribe(), std::move(deliver))) {
  // State owns the receiver being watched; a strong pointer in the watcher could keep both alive.
  std::weak_ptr<State> weak = state_;
  token_ = state_->receiver.watch([weak, ex] {
    auto state = weak.lock();
    if (!state || state->posted.exchange(true, std::memory_order_acq_rel)) return;
    boost::asio::post(ex, [weak] {
      if (auto s = weak.lock()) s->drain();
    });
  });
}

FileChangeRelay::~FileChangeRelay() { state_->receiver.unwatch(token_); }

}  // namespace tarv::server
