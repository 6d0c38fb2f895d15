#pragma once
// The in-process broadcast of file invalidations: every receiver sees every
// item; one that falls more than the capacity behind loses the oldest and
// is told so once, so its connection can ask the client to resync. A
// receiver either waits for items on a thread of its own or is woken by a
// watcher (called on the sending thread) and takes them without waiting.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarv::files {

struct Invalidation {
  std::string cwd;   // the canonical workspace root
  std::string path;  // the watched target, relative ("" for the root)
  std::uint64_t revision = 0;
  friend bool operator==(const Invalidation&, const Invalidation&) = default;
};

class InvalidationFeed {
 public:
  static constexpr std::size_t kCapacity = 128;

  struct Received {
    std::optional<Invalidation> item;  // none with `lagged` or on time-out
    bool lagged = false;               // items were lost before the next one
  };

  class Receiver {
   public:
    // Waits up to `wait` for the next item (0: takes one only when it waits).
    Received receive(std::chrono::milliseconds wait);
    // Calls `wake` after every later send, on the sending thread and outside
    // the feed's lock; `unwatch` with the returned token stops it (a call
    // already under way may still finish).
    std::uint64_t watch(std::function<void()> wake);
    void unwatch(std::uint64_t token);

   private:
    friend class InvalidationFeed;
    Receiver(std::shared_ptr<struct FeedState> state, std::uint64_t next)
        : state_(std::move(state)), next_(next) {}
    std::shared_ptr<struct FeedState> state_;
    std::uint64_t next_;
  };

  InvalidationFeed();
  Receiver subscribe();
  void send(Invalidation item);

 private:
  std::shared_ptr<struct FeedState> state_;
};

struct FeedState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Invalidation> items;
  std::uint64_t first = 0;  // sequence number of items.front()
  std::map<std::uint64_t, std::function<void()>> watchers;
  std::uint64_t next_watcher = 1;
};

}  // namespace tarv::files
