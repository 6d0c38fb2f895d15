#pragma once
// What the window reads of the whole session list on every frame: how many
// sessions need the user (the window badge, the toolbar, the status bar),
// the reminders ahead (the timer that lists a stashed session again) and
// whether any session works (the spinner's timer). Ten thousand sessions
// are walked once per change of the list, not once per frame, and a delta
// that only put a few sessions in place or appended them is followed
// through those.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sidebar/sidebar_model.hpp"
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
// is synced, which the working tone reads); with `edits`, the sessions
// they placed since the last count are counted again, the others kept.
class ListSummaryCache {
 public:
  bool current(std::span<const protocol::Session> sessions, std::uint64_t changes,
               bool synced) const {
    return changes_ == changes && synced_ == synced && data_ == sessions.data() &&
           parts_.size() == sessions.size();
  }
  const ListSummary& last() const { return summary_; }
  const ListSummary& of(std::span<const protocol::Session> sessions, std::uint64_t changes,
                        bool synced, const ListEdits* edits = nullptr);
  // Whether the last change it saw was followed (not read whole).
  bool followed() const { return followed_; }

 private:
  // What one session adds to the summary.
  struct Part {
    bool needing = false;
    bool working = false;
    std::optional<std::int64_t> reminder;
  };
  static Part part_of(const protocol::Session& s, bool synced);
  bool follows(std::span<const protocol::Session> sessions, std::uint64_t changes, bool synced,
               const ListEdits& edits) const;
  void follow(std::span<const protocol::Session> sessions, const ListEdits& edits);
  void add(const Part& part, int sign);

  std::optional<std::uint64_t> changes_;
  bool synced_ = false;
  const protocol::Session* data_ = nullptr;
  bool followed_ = false;
  std::vector<Part> parts_;
  std::size_t working_ = 0;
  ListSummary summary_;
};

}  // namespace tarv::app::sidebar
