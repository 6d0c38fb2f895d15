/*
 * Keeps the notice list and its timers in step: whatever takes a notice off `list_` also erases
 * its entry in `timers_`. `push` starts no timer; its caller passes the returned id to
 * `set_timer`. Ids count up from 1 and are not reused, so a late `take` finds nothing rather than
 * a newer notice.
 */
#include "activity/notices.hpp"

#include <algorithm>

#include "activity/display_text.hpp"

namespace tarv::app::activity {

std::chrono::milliseconds notice_lifetime(std::string_view kind) {
  return kind == "completion" ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(8000);
}

std::optional<std::uint64_t> Notices::push(const protocol::Notice& notice) {
  if (notice.key.empty() || notice.target.session_id.empty() || notice.target.launch_id.empty())
    return std::nullopt;
  // A repeated key therefore returns to the front under a new id, without its old timer.
  withdraw(notice.key);
  Notice n;
  n.id = ++last_id_;
  n.key = notice.key;
  n.kind = notice.kind;
  n.title = display_text(notice.title, notice_title_chars, false);
  n.body = display_text(notice.body, notice_body_chars, true);
  n.target = notice.target;
  list_.insert(list_.begin(), std::move(n));
  // With three listed, a push makes four and the oldest, at the back, goes.
  while (list_.size() > notice_limit) {
    timers_.erase(list_.back().id);
    list_.pop_back();
  }
  return list_.front().id;
}

void Notices::set_timer(std::uint64_t id, ui::Timer timer) {
  if (std::none_of(list_.begin(), list_.end(), [&](const Notice& n) { return n.id == id; })) return;
  timers_.insert_or_assign(id, std::move(timer));
}

bool Notices::withdraw(std::string_view key) {
  bool any = false;
  std::erase_if(list_, [&](const Notice& n) {
    if (n.key != key) return false;
    timers_.erase(n.id);
    any = true;
    return true;
  });
  return any;
}

std::optional<Notice> Notices::take(std::uint64_t id) {
  timers_.erase(id);
  auto it = std::find_if(list_.begin(), list_.end(), [&](const Notice& n) { return n.id == id; });
  if (it == list_.end()) return std::nullopt;
  Notice out = std::move(*it);
  list_.erase(it);
  return out;
}

}  // namespace tarv::app::activity
