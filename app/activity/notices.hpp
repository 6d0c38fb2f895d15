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

#include "tarv/protocol/notice.hpp"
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

  const std::vector<Notice>& list() const { return list_; }
  bool has_timer(std::uint64_t id) const { return timers_.contains(id); }

 private:
  std::vector<Notice> list_;
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, ui::Timer> timers_;
};

}  // namespace tarv::app::activity
