#pragma once
// The live terminal views of the pane area: one projection per run shown
// in a pane, kept between renders so that a view attaches once and is
// reused. The window's render pass calls `maintain` once per render with
// the runs its panes show; the window's connection handling calls `reset`
// when a new service connection becomes ready.
//
// This is the pane area's least form: one pane, the selected run, views of
// runs no longer shown dropped at once. The split-tree layout with its
// boards, the wall, the kept-view cap and the pane operations replace the
// `PaneRun` list given here by the layout's kept and visible panes.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/client/core_client.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::panes {

enum class RunPhase : unsigned char { Starting, Running, Exited, Stopped, Unknown };

// A run a pane shows.
struct PaneRun {
  std::string launch_id;
  RunPhase phase = RunPhase::Unknown;
  bool selected = false;
  bool visible = true;
  // The run's folder: relative paths in its output resolve against it.
  std::string cwd{};
  // The run's program reads images from the clipboard itself (its
  // launcher says so).
  bool handles_clipboard_images = false;
  // A pane of the current layout holds the run (shown, or behind a zoomed
  // pane); a hidden run's view is only kept for a quick return.
  bool kept = true;
};

// The window's state that decides whether views may be made now.
struct PaneContext {
  std::shared_ptr<client::CoreClient> client;
  bool connection_ready = false;
  bool sessions_synced = false;
  // The selected run's view takes focus when created (a click on its row,
  // a new session, nothing else holding the keyboard).
  bool focus_selected = false;
  vt::Scheme scheme = vt::Scheme::Dark;
  const protocol::Settings* settings = nullptr;
  // Where the keyboard goes when the view holding it is hidden (the
  // window's own handle), so keys never reach a terminal nobody sees.
  std::optional<ui::FocusHandle> root_focus{};
  // The performance log ("create", "rebuild", "dropped"); none while it
  // is off.
  std::function<void(std::string_view event, json::Value fields)> perf{};
};

// Back-off before a run's view is made again after its stream broke:
// 200, 500, 1000 and 2000 ms, then no more automatic rebuilds.
inline constexpr std::int64_t rebuild_backoff_ms[] = {200, 500, 1000, 2000};
// What the window says while a run's view is made again.
inline constexpr std::string_view rebuilding_text =
    "正在重建同一个运行的终端；不会新建 CLI 或重发输入。";

struct Projection {
  std::optional<ui::Entity<terminal::TerminalView>> view;
  std::optional<bool> told_visible;
  ui::Subscription subscription;
};

// Kept inside the window's root entity (it never moves there): the view
// subscriptions it makes refer back to it.
class LiveTerminals {
 public:
  // What a view reported, for the window to act on (status texts, turn
  // log, selection, menus). Runs inside the window entity's update.
  template <class W>
  using Handler = std::function<void(W&, const std::string& launch, const terminal::TerminalEvent&,
                                     ui::Context<W>&)>;

  // Creates, tells visibility to and drops views so that exactly the runs
  // given have live views. Returns the launch ids whose creation failed
  // with the reason (an emulator that could not be made).
  template <class W>
  std::vector<std::pair<std::string, std::string>> maintain(ui::Context<W>& cx, ui::Window& window,
                                                            const std::vector<PaneRun>& runs,
                                                            const PaneContext& pane,
                                                            Handler<W> handler);

  // A new connection: every view is made again, ended runs may be shown
  // again. Until its run's new view is made a view stays on screen and
  // keeps what is typed into it; the new view delivers that.
  void reset();

  // The live view of a run, if any.
  std::optional<ui::Entity<terminal::TerminalView>> view(const std::string& launch) const {
    auto it = projections_.find(launch);
    if (it == projections_.end()) return std::nullopt;
    return it->second.view;
  }
  std::size_t size() const { return projections_.size(); }
  // The runs that have a projection now.
  std::vector<std::string> launches() const {
    std::vector<std::string> out;
    for (const auto& [launch, p] : projections_) out.push_back(launch);
    return out;
  }
  bool ended(const std::string& launch) const { return ended_.contains(launch); }

  // The user's preferences changed: every live view takes them at once
  // (font, size, line height, paste confirmation, clipboard writes).
  void apply_settings(const protocol::Settings& settings);
  // The window's colour scheme (0 light, 1 dark, 2 black): every open
  // terminal repaints in its colours.
  void apply_scheme(std::uint8_t scheme);
  // The held modifiers changed: every visible view hears it.
  void sync_modifiers(const ui::Modifiers& modifiers);

  // The pointer left the pane area (no point), or moved in the window to
  // `outside_of`: the shown views drop their link hovers, each only when
  // the point lies outside it.
  void clear_link_hovers(std::optional<ui::Point> outside_of);

  // Bookkeeping of a view's events that belongs to the pane area itself:
  // rebuilds after broken streams, runs that left no final screen. A
  // broken stream of a run no pane holds is not rebuilt: its view goes
  // ("resync_hidden"), and showing the run again makes a new one.
  // Returns whether the window should repaint.
  bool note_event(const std::string& launch, const terminal::TerminalEvent& event, double now_ms);

  // Drops the projections of runs that ended without a final screen (first
  // step of `maintain`), keeping the input they held for the runs' next
  // views. Views whose stream broke stay until their replacement is made.
  void drop_broken();

  // Whether a view may be made for the run at `now_ms` (not ended, not
  // waiting out a rebuild back-off, not given up on).
  bool may_create(const std::string& launch, double now_ms) const;
  // When the next rebuild back-off still running at `now_ms` ends, for the
  // window's timer. A back-off already over asks for no wake-up: the
  // render that comes after it makes the view, or waits for what it lacks
  // (a connection, the run on view), which notifies by itself. Waking for
  // it would render the window again and again while the new view attaches.
  std::optional<double> next_rebuild_at(double now_ms) const;
  // Whether the run's stream broke once more after four rebuilds: no view
  // is made for it by itself any more.
  bool given_up(const std::string& launch) const;
  // Runs no pane shows start their rebuild count over, so breaks far
  // apart never add up to giving up: switching away and back retries. So
  // does a run shown whose end became known (once), for its final screen.
  void forget_rebuilds_off(const std::vector<PaneRun>& runs);
  // The run's view attached again: its rebuild count starts over.
  void forget_rebuilds(const std::string& launch) { rebuilds_.erase(launch); }
  // The run's view broke and waits to be made again.
  bool rebuild_requested(const std::string& launch) const { return resyncing_.contains(launch); }
  // The runs whose broken view was made again since the last call.
  std::vector<std::string> take_rebuilt() { return std::exchange(rebuilt_, {}); }
  // The runs whose view made again attached since the last call: their
  // rebuild is over.
  std::vector<std::string> take_reattached() { return std::exchange(reattached_, {}); }

 private:
  struct Rebuild {
    int failures = 0;
    double not_before = 0;
  };
  std::map<std::string, Projection> projections_;
  // The installed font families, listed once and shared by the views.
  std::shared_ptr<terminal::fonts::InstalledFonts> fonts_ =
      std::make_shared<terminal::fonts::InstalledFonts>();
  std::set<std::string> ended_;
  std::map<std::string, Rebuild> rebuilds_;
  // Ended runs whose rebuild count started over for their final screen.
  std::set<std::string> ended_afresh_;
  // Projections to drop at the next maintenance (never inside the event
  // delivery of their own subscription).
  std::set<std::string> dropping_;
  // Views of an earlier connection or with a broken stream, shown (and
  // holding what is typed) until their replacement is made.
  std::set<std::string> stale_;
  // Stale views whose new view is made only while their run runs (the
  // view asked for a rebuild; a lost stream is rebuilt in any phase).
  std::set<std::string> running_only_;
  // Input the dropped views of runs held, for the runs' next views.
  std::map<std::string, std::deque<terminal::paste::PendingPaste>> carried_;
  // Stale views whose stream broke (not those of an earlier connection):
  // making them again is a rebuild.
  std::set<std::string> resyncing_;
  // The runs the panes held at the last maintenance.
  std::set<std::string> kept_;
  std::vector<std::string> rebuilt_;
  // Runs whose view was made again after a break and has not attached yet.
  std::set<std::string> attaching_;
  std::vector<std::string> reattached_;
  std::function<void(std::string_view, json::Value)> perf_;

  void log(std::string_view event, const std::string& launch,
           std::optional<std::string_view> reason = std::nullopt);

  // Keeps the input a run's view holds before the view goes.
  void carry_input(const std::string& launch);
  // Drops a run's projection (any input it held is kept for the run).
  void drop(const std::string& launch) {
    carry_input(launch);
    projections_.erase(launch);
    stale_.erase(launch);
    running_only_.erase(launch);
    resyncing_.erase(launch);
    attaching_.erase(launch);
  }
};

// Whether a view of this run may be made at all (phase known and past the
// start), and whether it attaches read-only (an ended run).
bool phase_shows_terminal(RunPhase phase);
bool phase_observes(RunPhase phase);

template <class W>
std::vector<std::pair<std::string, std::string>> LiveTerminals::maintain(
    ui::Context<W>& cx, ui::Window& window, const std::vector<PaneRun>& runs,
    const PaneContext& pane, Handler<W> handler) {
  std::vector<std::pair<std::string, std::string>> failures;
  perf_ = pane.perf;
  kept_.clear();
  for (const PaneRun& run : runs)
    if (run.kept) kept_.insert(run.launch_id);
  // Drop the projections of runs no pane shows, and broken ones.
  drop_broken();
  forget_rebuilds_off(runs);
  auto shown = [&](const std::string& launch) {
    return std::any_of(runs.begin(), runs.end(),
                       [&](const PaneRun& r) { return r.launch_id == launch; });
  };
  for (const auto& launch : launches())
    if (!shown(launch)) drop(launch);
  std::erase_if(carried_, [&](const auto& entry) { return !shown(entry.first); });
  const double now = cx.app().clock().now_ms();
  for (const PaneRun& run : runs) {
    auto found = projections_.find(run.launch_id);
    const bool stale = stale_.contains(run.launch_id);
    // A view of an earlier connection that no pane shows is not kept,
    // nor one whose stream broke (it is made again when shown).
    if (stale && !run.visible) {
      if (resyncing_.contains(run.launch_id)) log("dropped", run.launch_id, "resync_hidden");
      drop(run.launch_id);
      found = projections_.end();
    }
    if (found != projections_.end() && found->second.view && !stale) {
      auto& p = found->second;
      // Attached again: the breaks before it are over, so a later,
      // unrelated break starts its back-off from the first step.
      if (p.view->read().ready()) forget_rebuilds(run.launch_id);
      p.view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>&) {
        v.set_handles_clipboard_images(run.handles_clipboard_images);
      });
      if (p.told_visible != run.visible) {
        p.told_visible = run.visible;
        p.view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
          if (!run.visible && pane.root_focus && v.owns_focus(window))
            pane.root_focus->focus(window);
          v.set_visible(run.visible, vcx);
        });
      }
      continue;
    }
    // A view that asked to be made again only because it fell behind is
    // not made again for a run that no longer runs: its last screen stays.
    if (stale && run.phase != RunPhase::Running && running_only_.contains(run.launch_id)) continue;
    if (!run.visible || !pane.client || !pane.connection_ready || !pane.sessions_synced) continue;
    if (!phase_shows_terminal(run.phase) || !may_create(run.launch_id, now)) continue;
    terminal::TerminalOptions options;
    options.launch_id = run.launch_id;
    options.client = pane.client;
    options.observe = phase_observes(run.phase);
    options.focus = run.selected && pane.focus_selected;
    options.scheme = pane.scheme;
    options.cwd = run.cwd;
    options.handles_clipboard_images = run.handles_clipboard_images;
    const bool had_projection = found != projections_.end();
    if (had_projection && resyncing_.contains(run.launch_id)) {
      log("rebuild", run.launch_id);
      rebuilt_.push_back(run.launch_id);
      attaching_.insert(run.launch_id);
    }
    if (perf_) {
      json::Object fields;
      fields.set("launch", run.launch_id);
      fields.set("had_projection", had_projection);
      fields.set("terminals", static_cast<double>(std::count_if(
                                  projections_.begin(), projections_.end(), [](const auto& entry) {
                                    return entry.second.view.has_value();
                                  })));
      perf_("create", json::Value(std::move(fields)));
    }
    // The view it replaces hands over its keyboard focus and held input.
    if (found != projections_.end() && found->second.view) {
      options.focus = options.focus || found->second.view->read().focus_handle().is_focused(window);
      carry_input(run.launch_id);
    }
    if (auto held = carried_.find(run.launch_id); held != carried_.end()) {
      options.waiting_input = std::move(held->second);
      carried_.erase(held);
    }
    auto view = terminal::TerminalView::create(window, std::move(options));
    if (!view) {
      failures.emplace_back(run.launch_id, view.error());
      continue;
    }
    if (pane.settings)
      view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        if (pane.settings->terminal_font_family && fonts_->list().empty())
          fonts_->refresh(vcx.app().text_system());
        v.apply_settings(*pane.settings, vcx, fonts_.get());
      });
    Projection p;
    p.told_visible = true;
    std::string launch = run.launch_id;
    p.subscription = cx.template subscribe<terminal::TerminalEvent>(
        *view, [this, launch, handler](W& w, ui::Entity<terminal::TerminalView>&,
                                       const terminal::TerminalEvent& e, ui::Context<W>& wcx) {
          if (note_event(launch, e, wcx.app().clock().now_ms())) wcx.notify();
          if (handler) handler(w, launch, e, wcx);
        });
    p.view = std::move(*view);
    projections_[run.launch_id] = std::move(p);
    stale_.erase(run.launch_id);
    running_only_.erase(run.launch_id);
    resyncing_.erase(run.launch_id);
  }
  return failures;
}

}  // namespace tarv::app::panes
