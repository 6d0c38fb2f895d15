#pragma once
// The window's pane area as the window runs it: the upkeep of every frame
// (the live terminal views of the kept panes, where the keyboard goes, the
// texts waiting for a run's terminal, the rebuild timer, the listeners of
// a gap drag and of link hovers), its elements through its own cached view
// (the split tree of the current board or the wall routed to its gaps and
// drop hints; the cards and the empty wall are PaneInsides'), and the
// repaints that pass over it. It owns that cache, the area's last bounds,
// the flash of a focused pane and the turn of the working dots. The window
// lends a `Host`: where its state lives and what the area asks of it.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panes/hosted_window.hpp"
#include "panes/live_terminals.hpp"
#include "panes/pane_area_cache.hpp"
#include "panes/pane_insides.hpp"
#include "panes/pane_runs.hpp"
#include "panes/pane_state.hpp"
#include "panes/split_view.hpp"
#include "panes/turn_watch.hpp"
#include "shell/perf.hpp"
#include "shell/theme.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/part_view.hpp"

namespace tarv::app::panes {

class PaneArea {
 public:
  template <class W>
  struct Host {
    std::function<PaneArea&(W&)> self;
    std::function<ui::App&(W&)> app;
    std::function<const typename HostedWindow<W>::Host&()> pane_host;
    std::function<const PaneInsides::Host<W>&()> insides_host;
    std::function<PaneState&(W&)> panes;
    std::function<PaneRuns&(W&)> runs;
    std::function<LiveTerminals&(W&)> live;
    std::function<TurnWatch&(W&)> turns;
    std::function<LiveTerminals::Handler<W>(W&)> turn_events;
    std::function<const std::shared_ptr<client::CoreClient>&(const W&)> client;
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    std::function<const api::Launchers&(const W&)> launchers;
    std::function<bool(const W&)> synced;
    std::function<const std::optional<std::string>&(const W&)> selection;
    std::function<const std::optional<protocol::Session>&(const W&)> record;
    std::function<const protocol::Session*(const W&)> selected;
    std::function<const protocol::Settings*(const W&)> settings;
    // The window's own focus handle, and whether a pending focus request
    // goes to the selected terminal.
    std::function<ui::FocusHandle&(W&)> root_focus;
    std::function<bool&(W&)> focus_terminal;
    // Whether the palette or the rename editor holds the keyboard.
    std::function<bool(const W&)> keys_taken;
    // Whether a menu, the palette or the narrow window's sidebar overlay
    // covers the panes at a window point.
    std::function<bool(W&, ui::Window&, ui::Point)> covered_at;
    // Texts waiting for a run's terminal, by launch.
    std::function<std::map<std::string, std::string>&(W&)> prefills;
    std::function<std::string&(W&)> status;
    // A broken view made again: said as progress, unless a warning shows.
    std::function<void(W&)> rebuilding;
    // A view made again attached: the progress it said is over.
    std::function<void(W&)> rebuilt;
    // The page of a window without a selected run.
    std::function<ui::Element(W&, ui::Context<W>&)> getting_started;
    // Repaints what changed in the window but not in the sidebar.
    std::function<void(W&, ui::Context<W>&)> notify_past_sidebar;
    // One turn of the working dots.
    std::function<void(W&, ui::Context<W>&)> turn_dots;
  };

  // The hosts are the window's static tables: the callbacks below keep a
  // pointer to them, never a copy.

  // The area of this frame: its upkeep, then its elements through its
  // cached view.
  template <class W>
  ui::Element render(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx);
  // Repaints what changed in the window but not in the panes (an overlay
  // opening); `sidebar_too`: nor in the sidebar.
  template <class W>
  void notify_past(const Host<W>& host, W& w, ui::Context<W>& cx, bool sidebar_too = false);
  // Working dots turn every 125 ms; the window repaints only while one shows.
  template <class W>
  void keep_dots_turning(const Host<W>& host, bool working, ui::Context<W>& cx);
  // Whether the working dots' timer runs.
  bool dots_turning() const { return spinner_timer_.has_value(); }

  // The sessions' facts, copied once per change of the session list, not
  // on every frame.
  std::shared_ptr<const SessionList> facts(const std::vector<protocol::Session>& sessions,
                                           std::uint64_t changes) const;
  // The same, following in place the few sessions a delta put in place or
  // appended (`recorded`: from, to and the placed positions of the synced
  // list's record) while no frame holds the facts.
  template <class Recorded>
  std::shared_ptr<const SessionList> facts(const std::vector<protocol::Session>& sessions,
                                           std::uint64_t changes, const Recorded& recorded) const;
  AreaBounds bounds() const { return bounds_; }
  ui::Task<>& flash_task() { return flash_task_; }

 private:
  template <class W>
  void keep(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx);
  template <class W>
  void create_view(const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  static ui::Element element(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx);
  // While a gap is held, every mouse move resizes its split; the release
  // ends the drag and saves the ratio.
  template <class W>
  static void watch_gap_drag(const Host<W>& host, ui::Window& window, ui::Context<W>& cx);
  static std::uint8_t scheme_of(ui::App& app) {
    if (auto* d = app.try_global<theme::Display>()) return d->scheme;
    return 1;
  }
  // A diagnostic: with performance logging on, the pane area can be drawn
  // in the window's own render instead of through its view.
  static bool uncached_asked() {
    const char* v = std::getenv("TARV_PERF_UNCACHED_PANES");
    return perf::enabled() && v && std::string_view(v) == "1";
  }

  PaneAreaCache cache_;
  AreaBounds bounds_;
  ui::Task<> flash_task_;
  ui::Task<> rebuild_task_;
  std::optional<double> rebuild_at_;
  std::optional<ui::Timer> spinner_timer_;
};

inline std::shared_ptr<const SessionList> PaneArea::facts(
    const std::vector<protocol::Session>& sessions, std::uint64_t changes) const {
  if (!cache_.facts || cache_.facts_changes != changes) {
    auto list = std::make_shared<SessionList>();
    list->reserve(sessions.size());
    for (const auto& s : sessions) list->push_back(session_facts(s));
    cache_.facts = std::move(list);
    cache_.facts_changes = changes;
  }
  return cache_.facts;
}

template <class Recorded>
std::shared_ptr<const SessionList> PaneArea::facts(const std::vector<protocol::Session>& sessions,
                                                   std::uint64_t changes,
                                                   const Recorded& recorded) const {
  // Made here as a mutable list: edited in place only while this cache is
  // its one holder, so no frame's copy changes under it.
  if (cache_.facts && cache_.facts_changes != changes && cache_.facts.use_count() == 1 &&
      cache_.facts_changes >= recorded.from && cache_.facts_changes <= recorded.to &&
      changes == recorded.to) {
    auto& list = const_cast<SessionList&>(*cache_.facts);
    std::size_t size = recorded.size_before;
    for (const auto& p : recorded.placed)
      if (p.appended && p.change <= cache_.facts_changes) ++size;
    bool followed = list.size() == size;
    for (const auto& p : recorded.placed) {
      if (!followed) break;
      if (p.change <= cache_.facts_changes) continue;  // already followed
      if (p.at < list.size() && p.at < sessions.size())
        list[p.at] = session_facts(sessions[p.at]);
      else if (p.at == list.size() && p.at < sessions.size())
        list.push_back(session_facts(sessions[p.at]));
      else
        followed = false;
    }
    if (followed && list.size() == sessions.size()) {
      cache_.facts_changes = changes;
      return cache_.facts;
    }
  }
  return facts(sessions, changes);
}

template <class W>
void PaneArea::notify_past(const Host<W>& host, W& w, ui::Context<W>& cx, bool sidebar_too) {
  // Counted only while a view is there to take it: a count left for a view
  // made later would pass over one of its loud notifications.
  if (cache_.view) cache_.quiet.mark();
  if (sidebar_too)
    host.notify_past_sidebar(w, cx);
  else
    cx.notify();
}

template <class W>
void PaneArea::keep_dots_turning(const Host<W>& host, bool working, ui::Context<W>& cx) {
  // The dots turn only while a run works: a window with nothing working
  // keeps no timer for them and does not wake eight times a second.
  if (!working) {
    spinner_timer_.reset();
    return;
  }
  if (spinner_timer_) return;
  const auto* h = &host;
  auto self = cx.weak_entity();
  spinner_timer_.emplace(
      cx.executor(), ui::Millis(125),
      [h, self] { self.update([&](W& w, ui::Context<W>& cx) { h->turn_dots(w, cx); }); }, true);
}

template <class W>
void PaneArea::create_view(const Host<W>& host, W& w, ui::Context<W>& cx) {
  cache_.uncached = uncached_asked();
  const auto* h = &host;
  auto self = cx.weak_entity();
  auto draw = [h, self](ui::Window& window) {
    ui::Element e = ui::div();
    self.update([&](W& w, ui::Context<W>& cx) { e = element(*h, w, window, cx); });
    return e;
  };
  cache_.view =
      widgets::PartView::create(host.app(w), cx.entity(), std::move(draw), cache_.quiet.taker());
}

template <class W>
ui::Element PaneArea::render(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx) {
  keep(host, w, window, cx);
  if (!cache_.view) create_view(host, w, cx);
  if (cache_.uncached) return element(host, w, window, cx);
  return ui::cached_view(*cache_.view);
}

template <class W>
void PaneArea::keep(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx) {
  const auto* h = &host;
  auto& app = host.app(w);
  const auto scheme = scheme_of(app);
  auto& panes = host.panes(w);
  auto& live = host.live(w);
  HostedWindow<W> pw(host.pane_host(), w, cx);
  const auto kept = panes.kept_panes(pw);
  const auto visible = panes.visible_panes(pw, false);

  auto& focus = host.root_focus(w);
  auto& focus_terminal = host.focus_terminal(w);
  const auto& client = host.client(w);
  PaneContext pane;
  pane.client = client;
  pane.connection_ready = client && client->connection_state() == client::ConnectionState::Ready;
  pane.sessions_synced = host.synced(w);
  pane.settings = host.settings(w);
  pane.root_focus = focus;
  if (perf::enabled())
    pane.perf = [](std::string_view event, json::Value fields) {
      perf::log(event, std::move(fields));
    };
  pane.focus_selected = focus_terminal || !window.focused() ||
                        window.focused() == std::optional<ui::FocusHandle>(focus);
  pane.scheme = scheme == 0   ? vt::Scheme::Light
                : scheme == 2 ? vt::Scheme::Black
                              : vt::Scheme::Dark;
  auto runs = host.runs(w).runs(
      kept, visible, {host.sessions(w), host.launchers(w), host.selection(w), host.record(w)}, live,
      app.clock().now_ms());
  auto failures = live.template maintain<W>(cx, window, runs, pane, host.turn_events(w));
  host.turns(w).hand_all(live);
  for (const auto& [launch, error] : failures)
    host.status(w) = fmt::format("终端初始化失败：{}", error);
  if (!live.take_rebuilt().empty()) host.rebuilding(w);
  if (!live.take_reattached().empty()) host.rebuilt(w);
  // A terminal view made or let go here, with no notification, changes
  // what a card holds: the cached pane area draws again.
  std::vector<std::uint64_t> shown;
  for (const auto& launch : visible) {
    auto v = live.view(launch);
    shown.push_back(v ? v->id() : 0);
  }
  if (shown != cache_.views_shown) {
    cache_.views_shown = std::move(shown);
    if (cache_.view)
      cache_.view->update([](widgets::PartView&, widgets::PartView::Cx& vcx) { vcx.notify(); });
  }

  const auto* s = host.selected(w);
  std::optional<ui::Entity<terminal::TerminalView>> view;
  if (s && std::find(visible.begin(), visible.end(), s->launch_id) != visible.end())
    view = live.view(s->launch_id);
  if (view && focus_terminal && !host.keys_taken(w)) {
    // A pending focus request (a new session, a closed overlay, a pane
    // operation) lands on the selected terminal.
    focus_terminal = false;
    view->read().focus_handle().focus(window);
  } else if (!view && focus_terminal && !host.keys_taken(w)) {
    focus.focus(window);
  }
  // A text waiting for a run goes to its terminal view, which types it
  // once the program is ready; the view never lets it submit by itself.
  auto& prefills = host.prefills(w);
  for (auto it = prefills.begin(); it != prefills.end();) {
    auto v = live.view(it->first);
    if (!v) {
      ++it;
      continue;
    }
    auto text = std::move(it->second);
    it = prefills.erase(it);
    v->update([&](terminal::TerminalView& tv, ui::Context<terminal::TerminalView>& vcx) {
      tv.queue_prefill(std::move(text), vcx);
    });
  }
  if (auto at = live.next_rebuild_at(cx.executor().clock().now_ms()); at && at != rebuild_at_) {
    rebuild_at_ = at;
    const double delay = std::max(0.0, *at - cx.executor().clock().now_ms());
    rebuild_task_ = cx.spawn([delay, h](ui::WeakEntity<W> self) -> ui::Task<> {
      auto entity = self.upgrade();
      if (!entity) co_return;
      auto& executor =
          entity->update([](W&, ui::Context<W>& cx) -> ui::Executor& { return cx.executor(); });
      entity.reset();
      co_await executor.sleep(ui::Millis(static_cast<long>(delay) + 1));
      self.update([&](W& w, ui::Context<W>& cx) {
        h->self(w).rebuild_at_.reset();
        cx.notify();
      });
    });
  }
  if (panes.split_drag) watch_gap_drag(host, window, cx);

  // Link hovers of the terminals go when the pointer leaves them, also
  // where a view missed the leave (a fast move out, a cached paint).
  auto self_hover = cx.weak_entity();
  window.on_window_mouse_move([h, self_hover](const ui::MouseMoveEvent& e, ui::Window&) {
    self_hover.update([&](W& w, ui::Context<W>&) { h->live(w).clear_link_hovers(e.position); });
  });
}

template <class W>
ui::Element PaneArea::element(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx) {
  const auto* h = &host;
  const auto scheme = scheme_of(host.app(w));
  const auto& c = theme::palette(scheme);
  auto& panes = host.panes(w);
  HostedWindow<W> pw(host.pane_host(), w, cx);
  const auto* s = host.selected(w);
  auto self_hover = cx.weak_entity();
  auto area = ui::div()
                  .id("pane-area")
                  .flex_1()
                  .min_w(ui::px(0))
                  .h_full()
                  .flex_col()
                  .on_mouse_leave([h, self_hover](ui::Window&) {
                    self_hover.update(
                        [&](W& w, ui::Context<W>&) { h->live(w).clear_link_hovers(std::nullopt); });
                  });
  const bool shows_layout = panes.boards.wall_open || panes.current_layout(pw) != nullptr;
  if (!s && !shows_layout) return std::move(area).child(host.getting_started(w, cx));

  auto self = cx.weak_entity();
  SplitViewInput in;
  in.boards = &panes.boards;
  in.selection = host.selection(w);
  in.selected = pw.selected_session();
  in.flash = panes.flash;
  in.drag = &panes.split_drag;
  in.drop_hint = panes.drop_hint;
  in.sidebar_left = true;
  in.right_panel_shown = false;
  in.colors = {ui::rgb(c.accent), ui::rgba(c.window_fill), ui::rgba(c.border),
               ui::rgb(c.text_secondary), ui::rgb(c.accent)};
  in.scheme = scheme;

  SplitViewActions act;
  act.card = [h, &w, &window, &cx](const std::string& launch, bool with_bar) {
    return PaneInsides::card(launch, with_bar, window, h->insides_host(), w, cx);
  };
  act.gap_press = [h, self](const BoardKey& key, const SplitPath& path, int clicks,
                            ui::Window& window) {
    self.update([&](W& w, ui::Context<W>& cx) {
      HostedWindow<W> pw(h->pane_host(), w, cx);
      auto& panes = h->panes(w);
      if (clicks >= 2) {
        panes.equalize(pw, key, path);
        return;
      }
      panes.begin_drag(pw, key, path);
      // The moves and the release may come before the next frame is
      // built (a quick drag, a busy window): the frame shown now hears
      // them too, not only the frames rendered while the drag lasts.
      if (panes.split_drag) watch_gap_drag(*h, window, cx);
    });
  };
  act.card_press = [h, self](const std::string& launch) {
    self.update([&](W& w, ui::Context<W>& cx) {
      HostedWindow<W> pw(h->pane_host(), w, cx);
      h->panes(w).focus_pane(pw, launch);
    });
  };
  act.laid_out = [h, self](ui::Bounds b) {
    self.update([&](W& w, ui::Context<W>&) { h->self(w).bounds_ = {b.x, b.y, b.width, b.height}; });
  };
  act.empty_wall = [h, &w, &cx] { return PaneInsides::empty_wall(h->insides_host(), w, cx); };
  act.drag_move = [h, self](const std::string& dragged, const std::string& card, ui::Bounds b,
                            ui::Point p, ui::Window& window) {
    self.update([&](W& w, ui::Context<W>& cx) {
      // A menu or the palette over the panes, or the narrow window's
      // sidebar overlay under the pointer, takes the drag: no pane does.
      // A hint shown before the cover came goes with it: the drop would
      // not land there.
      auto& panes = h->panes(w);
      if (h->covered_at(w, window, p)) {
        if (std::exchange(panes.drop_hint, std::nullopt)) cx.notify();
        return;
      }
      const Rect r{b.x, b.y, b.width, b.height};
      if (panes.drag_over_pane(dragged, card, r, p.x, p.y)) cx.notify();
    });
  };
  act.drag_settle = [h, self](bool dragging, bool inside) {
    self.update([&](W& w, ui::Context<W>& cx) {
      if (h->panes(w).settle_drag(dragging, inside)) cx.notify();
    });
  };
  act.drop = [h, self](const std::string& dragged, const std::string& card, ui::Point p) {
    self.update([&](W& w, ui::Context<W>& cx) {
      HostedWindow<W> pw(h->pane_host(), w, cx);
      h->panes(w).drop_session(pw, dragged, card, p.x, p.y);
      cx.notify();
    });
  };
  return std::move(area).child(pane_area(in, act));
}

template <class W>
void PaneArea::watch_gap_drag(const Host<W>& host, ui::Window& window, ui::Context<W>& cx) {
  const auto* h = &host;
  auto self = cx.weak_entity();
  window.on_window_mouse_move([h, self](const ui::MouseMoveEvent& e, ui::Window&) {
    self.update([&](W& w, ui::Context<W>& cx) {
      HostedWindow<W> pw(h->pane_host(), w, cx);
      h->panes(w).drag_move(pw, e.position.x, e.position.y,
                            e.pressed_button == ui::MouseButton::Left);
    });
  });
  window.on_window_mouse_up([h, self](const ui::MouseUpEvent&, ui::Window&) {
    self.update([&](W& w, ui::Context<W>& cx) {
      HostedWindow<W> pw(h->pane_host(), w, cx);
      h->panes(w).end_drag(pw);
      cx.notify();
    });
  });
}

}  // namespace tarv::app::panes
