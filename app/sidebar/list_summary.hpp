#pragma once
// What the window reads of the whole session list on every frame: how many
// sessions need the user (the window badge, the toolbar, the status bar),
// the reminders ahead (the timer that lists a stashed session again) and
// whether any session works (the spinner's timer). Ten thousand sessions
// are walked once per change of the list, not once per frame.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tarv/protocol/session_update.hpp"

namespace tarv::app::sidebar {

struct ListSummary {
  unsigned needing = 0;
  // The reminder ends of the stashed, unarchived sessions, earliest first.
  std::vector<std::int64_t> reminders;
  bool working = false;

  // The earliest reminder end after `now`.
  std::optional<std::int64_t> next_reminder(std::int64_t now) const;
};

ListSummary summarize(std::span<const protocol::Session> sessions, bool synced);

// The summary of the list as of its change count `changes` (and whether it
// is synced, which the working tone reads).
class ListSummaryCache {
 public:
  const ListSummary& of(std::span<const protocol::Session> sessions, std::uint64_t changes,
                        bool synced);

 private:
  std::optional<std::uint64_t> changes_;
  bool synced_ = false;
  ListSummary summary_;
};

}  // namespace tarv::app::sidebar
