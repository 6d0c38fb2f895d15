#include "panes/turn_watch.hpp"

#include <set>
#include <string_view>
#include <unordered_map>

namespace tarv::app::panes {

TurnWatch::Before TurnWatch::before(const std::vector<protocol::Session>& sessions) {
  Before out;
  out.reserve(sessions.size());
  for (const auto& s : sessions) out.emplace_back(s.launch_id, turn_log::activity_before(s));
  return out;
}

// A change of a few sessions leaves the others in their places: each row
// is matched with the one that stood at its index, and the launches are
// looked up only when the list moved; the turn log forgets launches only
// when the list no longer holds the same ones.
void TurnWatch::observe(const Before& before, const std::vector<protocol::Session>& sessions,
                        double now_ms, const LiveTerminals& live) {
  bool same_rows = before.size() == sessions.size();
  std::unordered_map<std::string_view, turn_log::Activity> by_launch;
  std::vector<std::string> changed;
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
  hand(changed, live);
}

void TurnWatch::hand(const std::vector<std::string>& launches, const LiveTerminals& live) const {
  for (const auto& launch : launches)
    if (auto view = live.view(launch))
      view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        v.set_turns(log_.turns(launch), vcx);
      });
}

}  // namespace tarv::app::panes
