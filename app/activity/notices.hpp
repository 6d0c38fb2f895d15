#pragma once
// The service's notices shown inside the window when system notifications
// are not available: newest first, at most three, a newer notice with the
// same key replacing the older one, each leaving by itself after 5 s
// ("completion") or 8 s. Each listed notice owns its expiry timer, so a
// notice that goes earlier takes its timer with it.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/protocol/notice.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::app::activity {

struct Notice {
  std::uint64_t id = 0;
  std::string key;
  std::string kind;
  std::string title;  // plain text, one line, capped
  std::string body;   // plain text, capped
  protocol::NavigationTarget target;
};

inline constexpr std::size_t notice_limit = 3;
inline constexpr std::size_t notice_title_chars = 120;
inline constexpr std::size_t notice_body_chars = 400;

// 5 s for "completion", 8 s for every other kind.
std::chrono::milliseconds notice_lifetime(std::string_view kind);

class Notices {
 public:
  // Lists the notice (cleaned and capped) and returns its new id; none, and
  // nothing listed, when it lacks a key, a session id or a launch id.
  std::optional<std::uint64_t> push(const protocol::Notice& notice);
  // The expiry timer of a listed notice (replacing an earlier one).
  void set_timer(std::uint64_t id, ui::Timer timer);
  // Removes every notice with the key; whether any was listed.
  bool withdraw(std::string_view key);
  // Removes the notice with this id and returns it, if it was listed.
  std::optional<Notice> take(std::uint64_t id);

  // A "desktop.notice" (listed, leaving by itself at its lifetime's end)
  // or "desktop.notice_withdrawn" of the current connection; `self` names
  // where the window keeps this list (a `Notices&(W&)` callable, kept by
  // the expiry timer). Asks for a frame when the list changed.
  template <class W, class Self>
  void event(std::string_view method, const json::Value& params, Self self, ui::Context<W>& cx);

  const std::vector<Notice>& list() const { return list_; }
  bool has_timer(std::uint64_t id) const { return timers_.contains(id); }

 private:
  std::vector<Notice> list_;
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, ui::Timer> timers_;
};

template <class W, class Self>
void Notices::event(std::string_view method, const json::Value& params, Self self,
                    ui::Context<W>& cx) {
  if (method == "desktop.notice_withdrawn") {
    auto key = json::from_value<protocol::NoticeKey>(params);
    if (key && withdraw(key->key)) cx.notify();
    return;
  }
  auto notice = json::from_value<protocol::Notice>(params);
  if (!notice) return;
  auto id = push(*notice);
  if (!id) return;
  const auto lifetime = notice_lifetime(notice->kind);
  auto weak = cx.weak_entity();
  set_timer(*id, ui::Timer(cx.executor(), ui::Millis(lifetime.count()), [weak, self, id = *id] {
    weak.update([&](W& w, ui::Context<W>& cx) {
      if (self(w).take(id)) cx.notify();
    });
  }));
  cx.notify();
}

}  // namespace tarv::app::activity
