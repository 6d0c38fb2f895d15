#include "tarv/files/invalidation_feed.hpp"

namespace tarv::files {

InvalidationFeed::InvalidationFeed() : state_(std::make_shared<FeedState>()) {}

InvalidationFeed::Receiver InvalidationFeed::subscribe() {
  std::lock_guard lock(state_->mutex);
  return Receiver(state_, state_->first + state_->items.size());
}

void InvalidationFeed::send(Invalidation item) {
  {
    std::lock_guard lock(state_->mutex);
    state_->items.push_back(std::move(item));
    if (state_->items.size() > kCapacity) {
      state_->items.pop_front();
      ++state_->first;
    }
  }
  state_->wake.notify_all();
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
