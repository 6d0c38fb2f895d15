#include "tarv/files/invalidation_feed.hpp"

#include <vector>

namespace tarv::files {

InvalidationFeed::InvalidationFeed() : state_(std::make_shared<FeedState>()) {}

InvalidationFeed::Receiver InvalidationFeed::subscribe() {
  std::lock_guard lock(state_->mutex);
  return Receiver(state_, state_->first + state_->items.size());
}

void InvalidationFeed::send(Invalidation item) {
  std::vector<std::function<void()>> wake;
  {
    std::lock_guard lock(state_->mutex);
    state_->items.push_back(std::move(item));
    if (state_->items.size() > kCapacity) {
      state_->items.pop_front();
      ++state_->first;
    }
    wake.reserve(state_->watchers.size());
    for (const auto& [token, fn] : state_->watchers) wake.push_back(fn);
  }
  state_->wake.notify_all();
  // Outside the lock: a watcher may take locks of its own.
  for (const auto& fn : wake) fn();
}

std::uint64_t InvalidationFeed::Receiver::watch(std::function<void()> wake) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t token = state_->next_watcher++;
  state_->watchers.emplace(token, std::move(wake));
  return token;
}

void InvalidationFeed::Receiver::unwatch(std::uint64_t token) {
  std::lock_guard lock(state_->mutex);
  state_->watchers.erase(token);
}

InvalidationFeed::Received InvalidationFeed::Receiver::receive(std::chrono::milliseconds wait) {
  std::unique_lock lock(state_->mutex);
  state_->wake.wait_for(lock, wait, [&] { return next_ < state_->first + state_->items.size(); });
  if (next_ < state_->first) {
    next_ = state_->first;
    return {std::nullopt, true};
  }
  if (next_ >= state_->first + state_->items.size()) return {};
  return {state_->items[next_++ - state_->first], false};
}

}  // namespace tarv::files
