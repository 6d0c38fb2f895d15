/*
 * Keeps the latest events in a fixed ring that receivers read at their own pace, each by a
 * position in the running count of events sent. A send overwrites the oldest slot without waiting
 * for readers, then wakes the watchers, whose callbacks carry no event.
 */
#include "tarv/server/services.hpp"

namespace tarv::server {

std::size_t EventBroadcast::receivers() const {
  std::lock_guard lock(mutex_);
  return watchers_.size();
}

void EventBroadcast::send(json::Value event) {
  std::vector<std::function<void()>> notify;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    ring_[sent_ % capacity] = std::move(event);
    ++sent_;
    // Copied under the lock and called after it is released, so a callback can use this object
    // again; one unwatched meanwhile may still run.
    for (auto& [token, fn] : watchers_) notify.push_back(fn);
  }
  for (auto& fn : notify) fn();
}

void EventBroadcast::close() {
  std::vector<std::function<void()>> notify;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& [token, fn] : watchers_) notify.push_back(fn);
  }
  for (auto& fn : notify) fn();
}

EventBroadcast::Receiver EventBroadcast::subscribe(const std::shared_ptr<EventBroadcast>& self) {
  Receiver r;
  r.source_ = self;
  std::lock_guard lock(mutex_);
  r.position_ = sent_;
  return r;
}

std::uint64_t EventBroadcast::watch(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  const std::uint64_t token = next_token_++;
  watchers_.emplace_back(token, std::move(notify));
  return token;
}

void EventBroadcast::unwatch(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  std::erase_if(watchers_, [&](const auto& w) { return w.first == token; });
}

std::optional<json::Value> EventBroadcast::Receiver::next(bool& lagged) {
  lagged = false;
  if (!source_) return std::nullopt;
  std::lock_guard lock(source_->mutex_);
  if (position_ >= source_->sent_) return std::nullopt;
  // With capacity 4, sent_ 10 and position_ 3, events 3 to 5 are overwritten: this call only
  // reports the lag, and the next returns event 6.
  if (source_->sent_ - position_ > capacity) {
    position_ = source_->sent_ - capacity;
    lagged = true;
    return std::nullopt;
  }
  return source_->ring_[position_++ % capacity];
}

bool EventBroadcast::Receiver::ready() const {
  if (!source_) return false;
  std::lock_guard lock(source_->mutex_);
  return position_ < source_->sent_;
}

bool EventBroadcast::Receiver::closed() const {
  if (!source_) return true;
  std::lock_guard lock(source_->mutex_);
  // Events sent before close are still read first.
  return source_->closed_ && position_ >= source_->sent_;
}

}  // namespace tarv::server
