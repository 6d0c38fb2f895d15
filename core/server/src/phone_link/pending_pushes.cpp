#include "phone_link/pending_pushes.hpp"

namespace tarv::server {

PendingPushes::~PendingPushes() {
  for (auto& w : order_) answer(w.entry.reply, "offline", "relay_closed");
}

void PendingPushes::answer(const Reply& reply, std::string status,
                           std::optional<std::string> reason) {
  if (!reply) return;
  try {
    reply->set_value(phone::PushReply{std::move(status), std::move(reason)});
  } catch (const std::future_error&) {
  }
}

void PendingPushes::drop(std::list<Waiting>::iterator at, const char* reason) {
  answer(at->entry.reply, "error", reason);
  by_id_.erase(at->id);
  order_.erase(at);
}

void PendingPushes::add(const std::string& id, std::string device, Reply reply,
                        Clock::time_point now) {
  if (auto same = by_id_.find(id); same != by_id_.end()) drop(same->second, "relay_push_replaced");
  while (order_.size() >= limit) drop(order_.begin(), "relay_push_overflow");
  order_.push_back(Waiting{id, Entry{std::move(device), std::move(reply), now}});
  by_id_[id] = std::prev(order_.end());
}

std::optional<PendingPushes::Entry> PendingPushes::take(const std::string& id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return std::nullopt;
  auto at = it->second;
  Entry entry = std::move(at->entry);
  by_id_.erase(it);
  order_.erase(at);
  return entry;
}

void PendingPushes::expire(Clock::time_point now) {
  while (!order_.empty() && now - order_.front().entry.sent >= patience)
    drop(order_.begin(), "relay_push_timeout");
}

}  // namespace tarv::server
