/*
 * Keeps the selected launch, its fallback record and the state around them consistent. A select
 * moves the epoch on and may record a visit, show swaps the run without either, and a new
 * connection drops the record but leaves the launch selected.
 */
#include "navigation/selected_run.hpp"

namespace tarv::app::selection {

// The pointer leads into `sessions` or record_, so it lasts only until either changes.
const protocol::Session* SelectedRun::session(std::span<const protocol::Session> sessions) const {
  if (!launch_) return nullptr;
  if (const auto* s = find_launch(sessions, *launch_)) return s;
  if (record_ && record_->launch_id == *launch_) return &*record_;
  return nullptr;
}

void SelectedRun::select(const protocol::Session* record, const Places& places) {
  ++epoch_;
  failed_ = false;
  auto previous = launch_;
  if (record) {
    launch_ = record->launch_id;
    record_ = *record;
  } else {
    launch_.reset();
    record_.reset();
  }
  if (!stepping_) visits_.visit(std::move(previous), launch_);
  // The session, not the run: a restarted session is still found.
  if (record && !record->details.archived)
    last_session_[project_folder(places, record->cwd)] = record->session_id;
}

void SelectedRun::show(std::string launch, std::optional<protocol::Session> record) {
  launch_ = std::move(launch);
  record_ = std::move(record);
}

void SelectedRun::refresh_record(std::span<const protocol::Session> sessions) {
  if (!launch_) return;
  // A run missing from the list keeps the record it had.
  if (const auto* s = find_launch(sessions, *launch_)) record_ = *s;
}

bool SelectedRun::ask_for_record(std::span<const protocol::Session> sessions) {
  // Only the latest launch asked for is remembered: after A and then B, a missing A is asked for
  // again.
  if (!launch_ || session(sessions) || requested_ == launch_) return false;
  requested_ = launch_;
  return true;
}

void SelectedRun::connection_changed() {
  record_.reset();
  requested_.reset();
}

std::optional<std::string> SelectedRun::last_in(const std::string& folder) const {
  if (auto it = last_session_.find(folder); it != last_session_.end()) return it->second;
  return std::nullopt;
}

void SelectedRun::navigation_failed() {
  launch_.reset();
  record_.reset();
  navigated_.reset();
  // Stays set until the next select clears it.
  failed_ = true;
}

}  // namespace tarv::app::selection
