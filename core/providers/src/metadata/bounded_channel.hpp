#pragma once
// A small bounded queue between threads: senders may offer without waiting
// or wait for room, receivers may wait a while or just look. Closing it
// wakes everyone; after that nothing more gets in and waiting senders give
// up, while items already queued can still be taken.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace tarv::providers {

template <class T>
class BoundedChannel {
 public:
  explicit BoundedChannel(std::size_t capacity) : capacity_(capacity) {}
  BoundedChannel(const BoundedChannel&) = delete;
  BoundedChannel& operator=(const BoundedChannel&) = delete;

  // False (and `item` left as it was) when the channel is full or closed.
  bool try_send(T& item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(item));
    }
    readable_.notify_one();
    return true;
  }

  // Waits for room; false when the channel is closed first.
  bool send(T item) {
    {
      std::unique_lock lock(mutex_);
      writable_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
      if (closed_) return false;
      items_.push_back(std::move(item));
    }
    readable_.notify_one();
    return true;
  }

  std::optional<T> try_receive() {
    std::optional<T> out;
    {
      std::lock_guard lock(mutex_);
      if (items_.empty()) return out;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    writable_.notify_one();
    return out;
  }

  // Waits up to `limit` for an item; nothing on time-out or once closed
  // and empty.
  std::optional<T> receive_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    readable_.wait_for(lock, limit, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    std::optional<T> out(std::move(items_.front()));
    items_.pop_front();
    lock.unlock();
    writable_.notify_one();
    return out;
  }

  // Waits up to `limit` until an item is waiting, the channel is closed or
  // poked, taking nothing: a sleep that an arriving item cuts short.
  void wait_for_item(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    readable_.wait_for(lock, limit, [&] { return closed_ || poked_ || !items_.empty(); });
    poked_ = false;
  }

  // Ends the current (or next) `wait_for_item` without an item.
  void poke() {
    {
      std::lock_guard lock(mutex_);
      poked_ = true;
    }
    readable_.notify_all();
  }

  // Waits up to `limit` until the channel is closed: a sleep that only
  // closing cuts short.
  void wait_closed(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    readable_.wait_for(lock, limit, [&] { return closed_; });
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    readable_.notify_all();
    writable_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable readable_, writable_;
  std::deque<T> items_;
  std::size_t capacity_;
  bool closed_ = false;
  bool poked_ = false;
};

}  // namespace tarv::providers
