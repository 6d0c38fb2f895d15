#pragma once
// Channels from any thread to a UI task. A send wakes the loop; a receive
// yields the next value, or nothing once every sender is gone and the
// channel is empty.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "tarv/ui/executor.hpp"

namespace tarv::ui {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mu;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  int senders = 0;
  bool closed = false;
  std::shared_ptr<Wake> waiter;
  std::shared_ptr<Mailbox> box;

  void wake_locked(std::unique_lock<std::mutex>& lock) {
    auto w = std::move(waiter);
    lock.unlock();
    if (w)
      mailbox_post(box, [w] {
        if (w->alive) resume(*w);
      });
  }
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) {
    std::lock_guard lock(st_->mu);
    ++st_->senders;
  }
  Sender(const Sender& o) : Sender(o.st_) {}
  Sender(Sender&& o) noexcept : st_(std::move(o.st_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(st_, o.st_);
    return *this;
  }
  ~Sender() {
    if (!st_) return;
    std::unique_lock lock(st_->mu);
    if (--st_->senders == 0) {
      st_->closed = true;
      st_->wake_locked(lock);
    }
  }
  // False when the receiver is gone or a one-slot channel is full.
  bool send(T value) {
    std::unique_lock lock(st_->mu);
    if (st_->closed || (st_->capacity && st_->queue.size() >= st_->capacity)) return false;
    st_->queue.push_back(std::move(value));
    st_->wake_locked(lock);
    return true;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> st_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!st_) return;
    std::lock_guard lock(st_->mu);
    st_->closed = true;
    st_->queue.clear();
    if (st_->waiter) st_->waiter->alive = false;
    st_->waiter.reset();
  }

  std::optional<T> try_recv() {
    std::lock_guard lock(st_->mu);
    if (st_->queue.empty()) return std::nullopt;
    T v = std::move(st_->queue.front());
    st_->queue.pop_front();
    return v;
  }
  // True once every sender is gone and nothing is left.
  bool closed_and_empty() {
    std::lock_guard lock(st_->mu);
    return st_->closed && st_->queue.empty();
  }

  struct Awaiter {
    detail::ChannelState<T>* st;
    std::shared_ptr<detail::Wake> wake;
    bool await_ready() {
      std::lock_guard lock(st->mu);
      return !st->queue.empty() || st->closed;
    }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
      std::lock_guard lock(st->mu);
      if (!st->queue.empty() || st->closed) return false;
      wake = std::make_shared<detail::Wake>();
      wake->handle = h;
      wake->root = h.promise().root;
      st->waiter = wake;
      return true;
    }
    std::optional<T> await_resume() {
      std::lock_guard lock(st->mu);
      if (st->queue.empty()) return std::nullopt;
      T v = std::move(st->queue.front());
      st->queue.pop_front();
      return v;
    }
    ~Awaiter() {
      if (wake) wake->alive = false;
    }
  };
  Awaiter recv() { return Awaiter{st_.get(), {}}; }

 private:
  std::shared_ptr<detail::ChannelState<T>> st_;
};

// capacity 0 is unbounded; 1 is a one-slot channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(Executor& ex, std::size_t capacity = 0) {
  auto st = std::make_shared<detail::ChannelState<T>>();
  st->capacity = capacity;
  st->box = ex.mailbox();
  return {Sender<T>(st), Receiver<T>(st)};
}

}  // namespace tarv::ui
