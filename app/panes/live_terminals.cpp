#include "panes/live_terminals.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarv::app::panes {

namespace te = terminal::terminal_event;

bool phase_shows_terminal(RunPhase phase) {
  return phase == RunPhase::Running || phase == RunPhase::Exited || phase == RunPhase::Stopped;
}

bool phase_observes(RunPhase phase) { return phase != RunPhase::Running; }

bool LiveTerminals::note_event(const std::string& launch, const terminal::TerminalEvent& event,
                               double now_ms) {
  if (std::holds_alternative<te::RebuildNeeded>(event) ||
      std::holds_alternative<te::StreamLost>(event)) {
    // No pane holds the run: nothing to rebuild for. The view goes at the
    // next maintenance (never inside its own event).
    if (projections_.contains(launch) && !kept_.contains(launch)) {
      if (dropping_.insert(launch).second) log("dropped", launch, "resync_hidden");
      return true;
    }
    auto& r = rebuilds_[launch];
    const int index = std::min<int>(r.failures, int(std::size(rebuild_backoff_ms)) - 1);
    ++r.failures;
    r.not_before = now_ms + double(rebuild_backoff_ms[index]);
    // The broken view stays until the new one is made: it keeps the
    // keyboard focus and holds what is typed over the back-off, and the new
    // view takes both over. Without it those keys would reach no view.
    stale_.insert(launch);
    resyncing_.insert(launch);
    if (std::holds_alternative<te::RebuildNeeded>(event))
      running_only_.insert(launch);
    else
      running_only_.erase(launch);
    return true;
  }
  if (std::holds_alternative<te::Attached>(event)) {
    if (!attaching_.erase(launch)) return false;
    reattached_.push_back(launch);
    return true;
  }
  if (std::holds_alternative<te::RunEnded>(event)) {
    ended_.insert(launch);
    dropping_.insert(launch);
    return true;
  }
  return false;
}

void LiveTerminals::reset() {
  drop_broken();
  for (const auto& [launch, p] : projections_) stale_.insert(launch);
  // Made again for the new connection: that is no rebuild of a broken view.
  resyncing_.clear();
  ended_.clear();
  rebuilds_.clear();
  ended_afresh_.clear();
}

void LiveTerminals::log(std::string_view event, const std::string& launch,
                        std::optional<std::string_view> reason) {
  if (!perf_) return;
  json::Object fields;
  fields.set("launch", launch);
  if (reason) fields.set("reason", std::string(*reason));
  perf_(event, json::Value(std::move(fields)));
}

void LiveTerminals::drop_broken() {
  for (const auto& launch : std::exchange(dropping_, {})) drop(launch);
}

void LiveTerminals::carry_input(const std::string& launch) {
  auto it = projections_.find(launch);
  if (it == projections_.end() || !it->second.view) return;
  auto waiting =
      it->second.view->update([](terminal::TerminalView& v, ui::Context<terminal::TerminalView>&) {
        return v.take_waiting_input();
      });
  if (waiting.empty()) return;
  auto& kept = carried_[launch];
  for (auto& w : waiting) kept.push_back(std::move(w));
}

void LiveTerminals::apply_settings(const protocol::Settings& settings) {
  // Listing the installed families is slow: once per change, for all views.
  bool listed = false;
  for (auto& [launch, p] : projections_)
    if (p.view)
      p.view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        if (settings.terminal_font_family && !listed) {
          fonts_->refresh(vcx.app().text_system());
          listed = true;
        }
        v.apply_settings(settings, vcx, fonts_.get());
      });
}

void LiveTerminals::apply_scheme(std::uint8_t scheme) {
  const auto colours = scheme == 0   ? vt::Scheme::Light
                       : scheme == 2 ? vt::Scheme::Black
                                     : vt::Scheme::Dark;
  for (auto& [launch, p] : projections_)
    if (p.view)
      p.view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        v.set_scheme(colours, vcx);
      });
}

void LiveTerminals::sync_modifiers(const ui::Modifiers& modifiers) {
  for (auto& [launch, p] : projections_)
    if (p.view && p.told_visible.value_or(false))
      p.view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        v.sync_modifiers(modifiers, vcx);
      });
}

void LiveTerminals::clear_link_hovers(std::optional<ui::Point> outside_of) {
  for (auto& [launch, p] : projections_)
    if (p.view)
      p.view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        if (!v.visible()) return;
        if (outside_of)
          v.clear_hover_if_outside(*outside_of, vcx);
        else
          v.clear_link_hover(true, vcx);
      });
}

bool LiveTerminals::may_create(const std::string& launch, double now_ms) const {
  if (ended_.contains(launch) || dropping_.contains(launch)) return false;
  auto it = rebuilds_.find(launch);
  if (it == rebuilds_.end()) return true;
  if (it->second.failures > int(std::size(rebuild_backoff_ms))) return false;
  return now_ms >= it->second.not_before;
}

bool LiveTerminals::given_up(const std::string& launch) const {
  auto it = rebuilds_.find(launch);
  return it != rebuilds_.end() && it->second.failures > int(std::size(rebuild_backoff_ms));
}

void LiveTerminals::forget_rebuilds_off(const std::vector<PaneRun>& runs) {
  std::erase_if(rebuilds_, [&](const auto& entry) {
    return std::none_of(runs.begin(), runs.end(),
                        [&](const PaneRun& r) { return r.launch_id == entry.first && r.visible; });
  });
  // The rebuilds counted while the run ran were tries to reach it live;
  // once its end is known its final screen is fetched read-only, from the
  // first back-off step. Once only: an ended run's view asks for no
  // rebuild itself.
  for (const PaneRun& r : runs)
    if (r.visible && phase_shows_terminal(r.phase) && phase_observes(r.phase) &&
        rebuilds_.contains(r.launch_id) && ended_afresh_.insert(r.launch_id).second)
      rebuilds_.erase(r.launch_id);
}

std::optional<double> LiveTerminals::next_rebuild_at(double now_ms) const {
  std::optional<double> next;
  for (const auto& [launch, r] : rebuilds_) {
    if (r.failures > int(std::size(rebuild_backoff_ms)) || ended_.contains(launch)) continue;
    if (r.not_before <= now_ms) continue;
    if (!next || r.not_before < *next) next = r.not_before;
  }
  return next;
}

}  // namespace tarv::app::panes
