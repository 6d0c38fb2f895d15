#include "sync/session_positions.hpp"

#include <algorithm>

namespace tarv::app::sync {

void SessionPositions::rebuild(const std::vector<protocol::Session>& sessions) {
  at_.clear();
  at_.reserve(sessions.size());
  for (std::size_t i = 0; i < sessions.size(); ++i) at_.insert_or_assign(sessions[i].session_id, i);
  stamp_ = stamp_of(sessions);
}

std::optional<std::size_t> SessionPositions::find(const std::vector<protocol::Session>& sessions,
                                                  std::string_view session_id) {
  if (stamp_ != stamp_of(sessions)) rebuild(sessions);
  if (auto it = at_.find(session_id); it != at_.end()) {
    if (it->second < sessions.size() && sessions[it->second].session_id == session_id)
      return it->second;
  } else {
    // New sessions are rare: one is looked for in the list itself, so an
    // edit made elsewhere can never make a listed session count twice.
    auto listed = std::ranges::find(sessions, session_id, &protocol::Session::session_id);
    if (listed == sessions.end()) return std::nullopt;
  }
  // The list moved behind the index: read it once more.
  rebuild(sessions);
  auto it = at_.find(session_id);
  if (it == at_.end()) return std::nullopt;
  return it->second;
}

void SessionPositions::placed(const std::vector<protocol::Session>& sessions, std::size_t at) {
  if (!stamp_ || at >= sessions.size()) return clear();
  // Only a list this index knew moves on with it (a replacement in place,
  // or one more at the end); a stranger is read again at the next lookup.
  const bool replaced = stamp_->size == sessions.size() && stamp_->data == sessions.data();
  const bool appended = at + 1 == sessions.size() && stamp_->size + 1 == sessions.size();
  if (!replaced && !appended) return clear();
  at_.insert_or_assign(sessions[at].session_id, at);
  stamp_ = stamp_of(sessions);
}

}  // namespace tarv::app::sync
