#pragma once
// A bounded queue with one sending and one receiving end.
//
// The client hands values to other threads without ever waiting on a full
// queue: `try_send` tells a full queue from one whose receiver has gone, so
// the client can drop a slow subscriber or mark a stream as overflowed.
// Receivers can block (worker threads), poll (tests), or give their UI loop
// a descriptor to wait on: `wait_fd` is readable exactly while an item is
// queued or the queue has ended, so a loop built on poll/epoll/Qt socket
// notifiers wakes without ever blocking on the queue itself; or ask to be
// called once (`notify_once`) from the sending thread when the next item
// comes, which lets a UI loop be woken by the sender itself, with no
// thread of its own in between.

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tarv::client {

enum class Offer { accepted, full, closed };

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t cap) : capacity(cap) {}
  ~ChannelState() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
  ChannelState(const ChannelState&) = delete;
  ChannelState& operator=(const ChannelState&) = delete;

  // Both called with `mutex` held.
  void signal() {
    if (wake_fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  }
  // Takes the armed notification, to be called once the lock is let go.
  std::function<void()> take_notify() { return std::exchange(notify, nullptr); }
  void settle() {
    if (wake_fd < 0 || !items.empty() || closed) return;
    std::uint64_t count = 0;
    [[maybe_unused]] auto n = ::read(wake_fd, &count, sizeof count);
  }

  std::mutex mutex;
  std::condition_variable ready;  // an item arrived or the queue ended
  std::condition_variable room;   // an item left or the receiver went away
  std::deque<T> items;
  std::size_t capacity;
  bool closed = false;  // no more items will come
  bool receiver_gone = false;
  int wake_fd = -1;              // made on the first `wait_fd`
  std::function<void()> notify;  // armed by `notify_once`
};

// Calls a notification taken under the lock, after it was let go.
inline void call(std::function<void()> notify) {
  if (notify) notify();
}

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { close(); }

  // Never waits.
  Offer try_send(T value) {
    if (!state_) return Offer::closed;
    std::function<void()> notify;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed || state_->receiver_gone) return Offer::closed;
      if (state_->items.size() >= state_->capacity) return Offer::full;
      state_->items.push_back(std::move(value));
      state_->signal();
      state_->ready.notify_one();
      notify = state_->take_notify();
    }
    detail::call(std::move(notify));
    return Offer::accepted;
  }

  // Like `try_send`, but first offers `value` to the newest queued item:
  // `fold(newest, value)` returns true when it took the value in. A burst of
  // small items then costs one place in the queue instead of one each. The
  // value is left untouched unless accepted. `folded`, when given, says
  // whether an accepted value joined a queued item.
  template <class Fold>
  Offer try_send_or_fold(T& value, Fold&& fold, bool* folded = nullptr) {
    if (!state_) return Offer::closed;
    std::function<void()> notify;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed || state_->receiver_gone) return Offer::closed;
      // A value folded into a queued item was announced with that item.
      if (!state_->items.empty() && fold(state_->items.back(), value)) {
        if (folded) *folded = true;
        return Offer::accepted;
      }
      if (state_->items.size() >= state_->capacity) return Offer::full;
      state_->items.push_back(std::move(value));
      state_->signal();
      state_->ready.notify_one();
      notify = state_->take_notify();
    }
    detail::call(std::move(notify));
    return Offer::accepted;
  }

  // Offers every value in order, each folded as `try_send_or_fold` would,
  // or none of them: `full` when the queue has no room for them all, and
  // then nothing queued changed. `fits(newest, value)` says, without
  // changing anything, whether `fold` would take `value` into `newest`.
  // `added`, when given, is how many places the values took.
  template <class Fold, class Fits>
  Offer try_send_all_or_fold(std::vector<T>& values, Fold&& fold, Fits&& fits,
                             std::size_t* added = nullptr) {
    if (!state_) return Offer::closed;
    std::function<void()> notify;
    std::size_t places = 0;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed || state_->receiver_gone) return Offer::closed;
      // The room asked for: the first value may join the newest queued
      // item; each later one is counted a place of its own (values cut to
      // what one item holds join nothing but a short one before them, so
      // this counts at most one place too many).
      std::size_t wanted = 0;
      for (std::size_t i = 0; i < values.size(); ++i)
        if (i > 0 || state_->items.empty() || !fits(state_->items.back(), values[i])) ++wanted;
      if (state_->items.size() + wanted > state_->capacity) return Offer::full;
      for (T& v : values) {
        if (!state_->items.empty() && fold(state_->items.back(), v)) continue;
        state_->items.push_back(std::move(v));
        ++places;
      }
      if (places > 0) {
        state_->signal();
        state_->ready.notify_one();
        notify = state_->take_notify();
      }
    }
    if (added) *added = places;
    detail::call(std::move(notify));
    return Offer::accepted;
  }

  // A handle that waits for room in this queue without holding the sender,
  // so a caller can wait outside the lock that guards the sender.
  class RoomWatch {
   public:
    explicit RoomWatch(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    // True once the queue has room, false when it ended or time ran out.
    template <class Rep, class Period>
    bool wait_for_room(std::chrono::duration<Rep, Period> timeout) const {
      if (!state_) return false;
      std::unique_lock lock(state_->mutex);
      state_->room.wait_for(lock, timeout, [&] {
        return state_->closed || state_->receiver_gone || state_->items.size() < state_->capacity;
      });
      return !state_->closed && !state_->receiver_gone && state_->items.size() < state_->capacity;
    }

   private:
    std::shared_ptr<detail::ChannelState<T>> state_;
  };
  RoomWatch room_watch() const { return RoomWatch(state_); }

  // Waits while the queue is full; false when the receiver has gone.
  bool send(T value) {
    if (!state_) return false;
    std::function<void()> notify;
    {
      std::unique_lock lock(state_->mutex);
      state_->room.wait(
          lock, [&] { return state_->receiver_gone || state_->items.size() < state_->capacity; });
      if (state_->receiver_gone || state_->closed) return false;
      state_->items.push_back(std::move(value));
      state_->signal();
      state_->ready.notify_one();
      notify = state_->take_notify();
    }
    detail::call(std::move(notify));
    return true;
  }

  // Whether the receiving end still exists.
  bool open() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return !state_->closed && !state_->receiver_gone;
  }

  // Ends the queue: the receiver gets what is queued, then the end.
  void close() {
    if (!state_) return;
    std::function<void()> notify;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->closed) {
        state_->closed = true;
        state_->signal();
        state_->ready.notify_all();
        state_->room.notify_all();
        notify = state_->take_notify();
      }
    }
    state_.reset();
    detail::call(std::move(notify));
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

enum class Wait { item, ended, timeout };

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // Ends this receiving end from another thread, as dropping it would: a
  // wait in `recv` returns nothing at once, what is queued is dropped and
  // the sender finds the queue closed. So a thread can block on the queue
  // with no time-out and still be ended by whoever owns it.
  class Release {
   public:
    Release() = default;
    explicit Release(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    void operator()() const {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      state_->items.clear();
      state_->notify = nullptr;
      state_->ready.notify_all();
      state_->room.notify_all();
    }

   private:
    std::shared_ptr<detail::ChannelState<T>> state_;
  };
  Release releaser() const { return Release(state_); }

  // The next item, waiting as long as it takes; none once the queue has
  // ended and is drained, or once it was released.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(
        lock, [&] { return !state_->items.empty() || state_->closed || state_->receiver_gone; });
    return take(lock);
  }

  // The next item within `timeout`; `status` says which way it ended.
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout, Wait* status = nullptr) {
    if (!state_) return finish(status, Wait::ended);
    std::unique_lock lock(state_->mutex);
    const bool woke = state_->ready.wait_for(lock, timeout, [&] {
      return !state_->items.empty() || state_->closed || state_->receiver_gone;
    });
    if (!woke) return finish(status, Wait::timeout);
    auto item = take(lock);
    return finish(status, item ? Wait::item : Wait::ended, std::move(item));
  }

  // The next item if one is queued.
  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    return take(lock);
  }

  // True once the queue has ended and everything in it was taken.
  bool ended() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return (state_->closed || state_->receiver_gone) && state_->items.empty();
  }

  std::size_t queued() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
  }

  // Arms a one-time call of `notify`: made by the sending thread (outside
  // the queue's lock) when the next item is queued or the queue ends, or
  // here at once when an item already waits or the queue has ended. A
  // later arming replaces one not yet called; `notify` must not block.
  void notify_once(std::function<void()> notify) {
    if (!state_) return detail::call(std::move(notify));
    {
      std::lock_guard lock(state_->mutex);
      if (state_->items.empty() && !state_->closed) {
        state_->notify = std::move(notify);
        return;
      }
      state_->notify = nullptr;
    }
    detail::call(std::move(notify));
  }

  // A descriptor that polls readable while an item waits or the queue has
  // ended; -1 when no descriptor could be made. Owned by the queue.
  int wait_fd() {
    if (!state_) return -1;
    std::lock_guard lock(state_->mutex);
    if (state_->wake_fd < 0) {
      state_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (!state_->items.empty() || state_->closed) state_->signal();
    }
    return state_->wake_fd;
  }

 private:
  std::optional<T> take(std::unique_lock<std::mutex>&) {
    if (state_->items.empty()) return std::nullopt;
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    state_->settle();
    // Both a blocked `send` and room watchers may be waiting.
    state_->room.notify_all();
    return item;
  }

  static std::optional<T> finish(Wait* status, Wait how, std::optional<T> item = std::nullopt) {
    if (status) *status = how;
    return item;
  }

  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      state_->items.clear();
      state_->notify = nullptr;
      state_->room.notify_all();
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarv::client
