#include "panes/turn_watch.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

namespace tarv::app::panes {

namespace {

std::vector<std::pair<std::string, turn_log::Activity>> seen_of(
    const std::vector<protocol::Session>& sessions) {
  std::vector<std::pair<std::string, turn_log::Activity>> out;
  out.reserve(sessions.size());
  for (const auto& s : sessions) out.emplace_back(s.launch_id, turn_log::activity_before(s));
  return out;
}

}  // namespace

void TurnWatch::before(const sync::SessionData& data) {
  if (seen_at_ == data.changes && seen_.size() == data.sessions.size()) return;
  seen_ = seen_of(data.sessions);
  seen_at_ = data.changes;
}

void TurnWatch::observe(const sync::SessionData& data, double now_ms, const LiveTerminals& live) {
  std::vector<std::string> changed;
  auto at = placed_since(data);
  followed_ = at.has_value();
  if (at)
    follow(data.sessions, *at, now_ms, changed);
  else
    look(data.sessions, now_ms, changed);
  seen_at_ = data.changes;
  hand(changed, live);
}

// A session appended, removed or relaunched changes what the log keeps:
// those go the whole way round.
std::optional<std::vector<std::size_t>> TurnWatch::placed_since(
    const sync::SessionData& data) const {
  const auto& edits = data.placed;
  if (!seen_at_ || edits.to != data.changes || edits.data != data.sessions.data() ||
      *seen_at_ < edits.from || *seen_at_ > edits.to || seen_.size() != data.sessions.size())
    return std::nullopt;
  std::vector<std::size_t> out;
  for (const auto& p : edits.placed) {
    if (p.change <= *seen_at_) continue;
    if (p.appended || p.at >= seen_.size() || seen_[p.at].first != data.sessions[p.at].launch_id)
      return std::nullopt;
    out.push_back(p.at);
  }
  // Several deltas may place one session: it is looked at once, from what
  // it was before the first to what it is after the last.
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void TurnWatch::follow(const std::vector<protocol::Session>& sessions,
                       const std::vector<std::size_t>& at, double now_ms,
                       std::vector<std::string>& changed) {
  for (const auto i : at) {
    const auto& s = sessions[i];
    if (log_.observe(s.launch_id, seen_[i].second, turn_log::activity_after(s), now_ms))
      changed.push_back(s.launch_id);
    seen_[i].second = turn_log::activity_before(s);
  }
}

// A change of a few sessions leaves the others in their places: each row
// is matched with the one that stood at its index, and the launches are
// looked up only when the list moved; the turn log forgets launches only
// when the list no longer holds the same ones.
void TurnWatch::look(const std::vector<protocol::Session>& sessions, double now_ms,
                     std::vector<std::string>& changed) {
  const auto& before = seen_;
  bool same_rows = before.size() == sessions.size();
  std::unordered_map<std::string_view, turn_log::Activity> by_launch;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const auto& s = sessions[i];
    std::optional<turn_log::Activity> was;
    if (i < before.size() && before[i].first == s.launch_id) {
      was = before[i].second;
    } else {
      same_rows = false;
      if (by_launch.empty())
        for (const auto& [launch, activity] : before) by_launch.emplace(launch, activity);
      if (auto it = by_launch.find(s.launch_id); it != by_launch.end()) was = it->second;
    }
    if (was && log_.observe(s.launch_id, *was, turn_log::activity_after(s), now_ms))
      changed.push_back(s.launch_id);
  }
  if (!same_rows) {
    std::set<std::string> listed;
    for (const auto& s : sessions) listed.insert(s.launch_id);
    log_.retain(listed);
  }
  seen_ = seen_of(sessions);
}

void TurnWatch::hand(const std::vector<std::string>& launches, const LiveTerminals& live) const {
  for (const auto& launch : launches)
    if (auto view = live.view(launch))
      view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        v.set_turns(log_.turns(launch), vcx);
      });
}

}  // namespace tarv::app::panes
