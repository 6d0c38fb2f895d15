/*
 * Lists the runs whose views the pane area keeps in a frame, and moves panes on when a session
 * gets a new launch. The kept panes come first; keep_hidden then appends hidden live runs that the
 * cap leaves. Two maps carry state between frames: when each run was last shown, and which session
 * each shown launch belonged to. A launch can be followed only if an earlier synced call recorded
 * it while it was still listed.
 */
#include "panes/pane_runs.hpp"

#include <algorithm>
#include <cstdlib>

#include "panes/kept_terminals.hpp"
#include "shell/perf.hpp"

namespace tarv::app::panes {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The result points into the list and is valid only while the list is unchanged; null when the
// launch is absent.
const protocol::Session* find_launch(const std::vector<protocol::Session>& sessions,
                                     const std::string& launch) {
  auto it = std::ranges::find(sessions, launch, &protocol::Session::launch_id);
  return it == sessions.end() ? nullptr : &*it;
}

// Whether the session's program reads clipboard images itself.
bool takes_clipboard_images(const protocol::Session& s, const api::Launchers& launchers) {
  const api::Launcher* launcher = api::find_launcher(launchers, s.details.launcher_id);
  return launcher && launcher->handles_clipboard_images;
}

}  // namespace

// Without a default case, a compiler that checks enum switches can point out a phase added later.
// Unknown and unlisted values both fall through to the last return.
RunPhase run_phase(domain::LaunchPhase phase) {
  switch (phase) {
    case domain::LaunchPhase::Starting: return RunPhase::Starting;
    case domain::LaunchPhase::Running: return RunPhase::Running;
    case domain::LaunchPhase::Exited: return RunPhase::Exited;
    case domain::LaunchPhase::Stopped: return RunPhase::Stopped;
    case domain::LaunchPhase::Unknown: break;
  }
  return RunPhase::Unknown;
}

std::vector<PaneRun> PaneRuns::runs(const std::vector<std::string>& kept,
                                    const std::vector<std::string>& visible, const Inputs& in,
                                    const LiveTerminals& live, double now_ms) {
  std::vector<PaneRun> out;
  for (const auto& launch : kept) {
    const protocol::Session* s = find_launch(in.sessions, launch);
    // The synced list comes first; the selection's own record is used only for a launch the list
    // lacks.
    if (!s && in.selected_record && in.selected_record->launch_id == launch)
      s = &*in.selected_record;
    if (!s) continue;
    out.push_back({launch, run_phase(s->phase), in.selected == launch, contains(visible, launch),
                   s->cwd, takes_clipboard_images(*s, in.launchers)});
  }
  keep_hidden(kept, visible, in, live, now_ms, out);
  return out;
}

void PaneRuns::keep_hidden(const std::vector<std::string>& kept,
                           const std::vector<std::string>& visible, const Inputs& in,
                           const LiveTerminals& live, double now_ms, std::vector<PaneRun>& runs) {
  // Stamped before the infos are built, so the runs on screen carry this frame's time when the cap
  // is applied.
  for (const auto& launch : visible) last_shown_[launch] = now_ms;
  std::vector<kept::ProjectionInfo> infos;
  for (const auto& launch : live.launches()) {
    std::optional<double> shown;
    if (auto it = last_shown_.find(launch); it != last_shown_.end()) shown = it->second;
    infos.push_back({launch, live.view(launch).has_value(), live.rebuild_requested(launch), shown});
  }
  const auto cap = kept::cap_from(std::getenv("TARV_PERF_KEPT_TERMINALS"), perf::enabled());
  const auto drops = kept::prune(infos, kept, in.sessions, cap);
  for (const auto& [launch, reason] : drops) {
    json::Object o;
    o.set("launch", launch);
    o.set("reason", std::string(kept::reason_name(reason)));
    if (perf::enabled()) perf::log("dropped", json::Value(std::move(o)));
  }
  for (const auto& info : infos) {
    // runs() has already dealt with the kept launches; adding them here would list a run twice.
    if (contains(kept, info.launch)) continue;
    const bool dropped = std::any_of(drops.begin(), drops.end(),
                                     [&](const auto& d) { return d.first == info.launch; });
    const protocol::Session* s = find_launch(in.sessions, info.launch);
    if (dropped || !s || s->details.archived) continue;
    runs.push_back({info.launch, run_phase(s->phase), false, false, s->cwd,
                    takes_clipboard_images(*s, in.launchers), false});
  }
  // Forgets launches that left the list, so the map does not grow with every run ever shown.
  std::erase_if(last_shown_,
                [&](const auto& entry) { return !find_launch(in.sessions, entry.first); });
}

void PaneRuns::follow_relaunches(PaneState& panes, PaneWindow& w,
                                 const std::vector<protocol::Session>& sessions, bool synced) {
  // An unsynced list proves nothing about a missing launch, so the recorded sessions stay as they
  // were.
  if (!synced) return;
  // Collected up front because rename_pane replaces boards.layouts, which must not happen while it
  // is being iterated.
  std::vector<std::string> shown;
  for (const auto& [key, board] : panes.boards.layouts)
    for (auto& launch : board.collect()) shown.push_back(std::move(launch));
  if (panes.boards.wall)
    for (auto& launch : panes.boards.wall->collect()) shown.push_back(std::move(launch));
  // Only the shown launches are followed: a frame over ten thousand
  // sessions does not copy them all.
  std::map<std::string, std::string> next;
  for (const auto& launch : shown) {
    if (const auto* s = find_launch(sessions, launch)) {
      next[launch] = s->session_id;
      continue;
    }
    // If launch a was recorded with session S and the list now has S only under launch b, the
    // panes of a are renamed to b.
    auto was = launch_sessions_.find(launch);
    if (was == launch_sessions_.end()) continue;
    auto now = std::ranges::find(sessions, was->second, &protocol::Session::session_id);
    if (now == sessions.end()) continue;
    panes.rename_pane(w, launch, now->launch_id);
    next[now->launch_id] = now->session_id;
  }
  // Launches that were neither found nor followed drop out here, so the new launch has to be in
  // the same list in which the old one is first missing.
  launch_sessions_ = std::move(next);
}

}  // namespace tarv::app::panes
