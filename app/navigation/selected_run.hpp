#pragma once
// The run the window shows and how it got there: the selected launch and
// the record kept for it when the synced list does not hold it, the
// counter that replies started for an older selection compare against,
// the session last selected in each project, the back and forward visits,
// and a notification's navigation from its arrival to the run it located.
// The root entity carries out what follows from a change (pages closing,
// the saved view); this type only keeps the selection consistent.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "navigation/selection.hpp"
#include "navigation/visits.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::selection {

class SelectedRun {
 public:
  explicit SelectedRun(std::optional<std::string> restored = {}) : launch_(std::move(restored)) {}

  const std::optional<std::string>& launch() const { return launch_; }
  // The record kept for the selected run (also one not in the list).
  const std::optional<protocol::Session>& record() const { return record_; }
  // The selected run's record: the synced list's, else the one kept.
  const protocol::Session* session(std::span<const protocol::Session> sessions) const;
  // Bumped by every change of the selection: a reply started under an
  // older value must not move the window.
  std::uint64_t epoch() const { return epoch_; }
  std::uint64_t bump() { return ++epoch_; }

  // The one change of the selection the user sees: a run (or none). It is
  // a visit unless a back or forward step made it, and an unarchived run
  // becomes its project's last session.
  void select(const protocol::Session* record, const Places& places);
  // The window shows a run it started or followed to a new launch, with
  // its record when known; the counter and the visits stay.
  void show(std::string launch, std::optional<protocol::Session> record);
  void keep_record(protocol::Session record) { record_ = std::move(record); }
  void forget_record() { record_.reset(); }
  // Marks applied to the kept record in place (what the list's rows get).
  template <class F>
  void update_record(F&& f) {
    if (record_) f(*record_);
  }
  // Takes the synced list's record of the selected run.
  void refresh_record(std::span<const protocol::Session> sessions);
  // Whether to ask the service for the selected run's record: it is not in
  // the list and was not asked for on this connection yet (then noted).
  bool ask_for_record(std::span<const protocol::Session> sessions);
  // A new connection: nothing of the previous one's answers carries over.
  void connection_changed();

  // The session last selected in the project folder.
  std::optional<std::string> last_in(const std::string& folder) const;
  // Every project's last session, kept in the window's view between runs.
  const std::map<std::string, std::string>& last_sessions() const { return last_session_; }
  void restore_last(std::map<std::string, std::string> last) { last_session_ = std::move(last); }

  // A back (false) or forward (true) step: the run to select, which is
  // then selected without being a visit.
  std::optional<std::string> step(bool forward, std::span<const protocol::Session> sessions) {
    return visits_.step(forward, launch_, sessions);
  }
  void stepping(bool on) { stepping_ = on; }
  const visits::Visits& visits() const { return visits_; }

  // Notification navigation: the request waiting for a synced list, the
  // target last located (a later acknowledgement names it), and whether
  // the last request failed (the next list then selects nothing by itself).
  void navigate(protocol::Navigation navigation) { pending_ = std::move(navigation); }
  std::optional<protocol::Navigation> take_navigation() { return std::exchange(pending_, {}); }
  bool navigation_pending() const { return pending_.has_value(); }
  // A failed navigation leaves no run selected.
  void navigation_failed();
  void located(protocol::NavigationTarget target) { navigated_ = std::move(target); }
  void acknowledged() { navigated_.reset(); }
  const std::optional<protocol::NavigationTarget>& navigated() const { return navigated_; }
  bool failed() const { return failed_; }

 private:
  std::optional<std::string> launch_;
  std::optional<protocol::Session> record_;
  std::optional<std::string> requested_;
  std::uint64_t epoch_ = 0;
  std::map<std::string, std::string> last_session_;
  visits::Visits visits_;
  bool stepping_ = false;
  std::optional<protocol::Navigation> pending_;
  std::optional<protocol::NavigationTarget> navigated_;
  bool failed_ = false;
};

}  // namespace tarv::app::selection
