// The window's pane area: the layout pass of every render (pruning, focus,
// the pending split), the live terminal views of the kept panes, and the
// split tree of the current board or the wall routed to its gaps and drop
// hints; the cards, their bars and the empty wall are panes::PaneInsides'.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "panes/pane_insides.hpp"
#include "panes/split_view.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "shell/perf.hpp"
#include "shell/theme.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "window/notice_bar.hpp"

namespace tarv::app {

namespace {

std::uint8_t scheme_of(ui::App& app) {
  if (auto* d = app.try_global<theme::Display>()) return d->scheme;
  return 1;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

namespace {

// A diagnostic: with performance logging on, the pane area can be drawn
// in the root's own render instead of through its view.
bool uncached_panes_asked() {
  const char* v = std::getenv("TARV_PERF_UNCACHED_PANES");
  return perf::enabled() && v && std::string_view(v) == "1";
}

}  // namespace

void Desktop::notify_past_panes(ui::Context<Desktop>& cx, bool sidebar_too) {
  // Counted only while a view is there to take it: a count left for a view
  // made later would pass over one of its loud notifications.
  if (pane_cache_.view) pane_cache_.quiet.mark();
  if (sidebar_too)
    notify_quietly(cx);
  else
    cx.notify();
}

void Desktop::create_pane_view(ui::Context<Desktop>& cx) {
  pane_cache_.uncached = uncached_panes_asked();
  auto self = cx.weak_entity();
  auto draw = [self](ui::Window& window) {
    ui::Element e = ui::div();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { e = d.pane_area_element(window, cx); });
    return e;
  };
  pane_cache_.view =
      widgets::PartView::create(app_, cx.entity(), std::move(draw), pane_cache_.quiet.taker());
}

ui::Element Desktop::render_pane_area(ui::Window& window, ui::Context<Desktop>& cx) {
  keep_pane_area(window, cx);
  if (!pane_cache_.view) create_pane_view(cx);
  if (pane_cache_.uncached) return pane_area_element(window, cx);
  return ui::cached_view(*pane_cache_.view);
}

void Desktop::keep_pane_area(ui::Window& window, ui::Context<Desktop>& cx) {
  const auto scheme = scheme_of(app_);
  DesktopPanes pw(*this, cx);
  const auto kept = panes_.kept_panes(pw);
  const auto visible = panes_.visible_panes(pw, false);

  panes::PaneContext pane;
  pane.client = connection_.client();
  pane.connection_ready = connection_.client() && connection_.client()->connection_state() ==
                                                      client::ConnectionState::Ready;
  pane.sessions_synced = connection_.data().synced;
  pane.settings = settings_scene_.record();
  pane.root_focus = focus_handle_;
  if (perf::enabled())
    pane.perf = [](std::string_view event, json::Value fields) {
      perf::log(event, std::move(fields));
    };
  pane.focus_selected = focus_terminal_ || !window.focused() ||
                        window.focused() == std::optional<ui::FocusHandle>(focus_handle_);
  pane.scheme = scheme == 0   ? vt::Scheme::Light
                : scheme == 2 ? vt::Scheme::Black
                              : vt::Scheme::Dark;
  const auto& data = connection_.data();
  auto runs = pane_runs_.runs(
      kept, visible, {data.sessions, data.launchers, selection_.launch(), selection_.record()},
      live_, app_.clock().now_ms());
  auto failures = live_.maintain<Desktop>(cx, window, runs, pane, turn_events());
  turns_.hand_all(live_);
  for (const auto& [launch, error] : failures) status_ = fmt::format("终端初始化失败：{}", error);
  // A broken view made again for the same run says so as progress, never
  // over a warning the user has yet to read.
  if (!live_.take_rebuilt().empty() &&
      window::notice_tone({.text = status_, .explicit_tone = status_tone_}) !=
          status::NoticeTone::Warning)
    set_notice(status::NoticeTone::Progress, std::string(panes::rebuilding_text));
  // A terminal view made or let go here, with no notification, changes
  // what a card holds: the cached pane area draws again.
  std::vector<std::uint64_t> shown;
  for (const auto& launch : visible) {
    auto v = live_.view(launch);
    shown.push_back(v ? v->id() : 0);
  }
  if (shown != pane_cache_.views_shown) {
    pane_cache_.views_shown = std::move(shown);
    if (pane_cache_.view)
      pane_cache_.view->update(
          [](widgets::PartView&, widgets::PartView::Cx& vcx) { vcx.notify(); });
  }

  const auto* s = selected_session();
  std::optional<ui::Entity<terminal::TerminalView>> view;
  if (s && contains(visible, s->launch_id)) view = live_.view(s->launch_id);
  if (view && focus_terminal_ && !palette_.open && !rename_.session()) {
    // A pending focus request (a new session, a closed overlay, a pane
    // operation) lands on the selected terminal.
    focus_terminal_ = false;
    view->read().focus_handle().focus(window);
  } else if (!view && focus_terminal_ && !palette_.open && !rename_.session()) {
    focus_handle_.focus(window);
  }
  // A text waiting for a run goes to its terminal view, which types it
  // once the program is ready; the view never lets it submit by itself.
  for (auto it = pending_prefills_.begin(); it != pending_prefills_.end();) {
    auto v = live_.view(it->first);
    if (!v) {
      ++it;
      continue;
    }
    auto text = std::move(it->second);
    it = pending_prefills_.erase(it);
    v->update([&](terminal::TerminalView& tv, ui::Context<terminal::TerminalView>& vcx) {
      tv.queue_prefill(std::move(text), vcx);
    });
  }
  if (auto at = live_.next_rebuild_at(cx.executor().clock().now_ms()); at && at != rebuild_at_) {
    rebuild_at_ = at;
    const double delay = std::max(0.0, *at - cx.executor().clock().now_ms());
    rebuild_task_ = cx.spawn([delay](ui::WeakEntity<Desktop> self) -> ui::Task<> {
      auto entity = self.upgrade();
      if (!entity) co_return;
      auto& executor = entity->update(
          [](Desktop&, ui::Context<Desktop>& cx) -> ui::Executor& { return cx.executor(); });
      entity.reset();
      co_await executor.sleep(ui::Millis(static_cast<long>(delay) + 1));
      self.update([](Desktop& d, ui::Context<Desktop>& cx) {
        d.rebuild_at_.reset();
        cx.notify();
      });
    });
  }
  if (panes_.split_drag) watch_gap_drag(window, cx);

  // Link hovers of the terminals go when the pointer leaves them, also
  // where a view missed the leave (a fast move out, a cached paint).
  auto self_hover = cx.weak_entity();
  window.on_window_mouse_move([self_hover](const ui::MouseMoveEvent& e, ui::Window&) {
    self_hover.update(
        [&](Desktop& d, ui::Context<Desktop>&) { d.live_.clear_link_hovers(e.position); });
  });
}

ui::Element Desktop::pane_area_element(ui::Window& window, ui::Context<Desktop>& cx) {
  const auto scheme = scheme_of(app_);
  const auto& c = theme::palette(scheme);
  DesktopPanes pw(*this, cx);
  const auto* s = selected_session();
  auto self_hover = cx.weak_entity();
  auto area = ui::div()
                  .id("pane-area")
                  .flex_1()
                  .min_w(ui::px(0))
                  .h_full()
                  .flex_col()
                  .on_mouse_leave([self_hover](ui::Window&) {
                    self_hover.update([](Desktop& d, ui::Context<Desktop>&) {
                      d.live_.clear_link_hovers(std::nullopt);
                    });
                  });
  const bool shows_layout = panes_.boards.wall_open || panes_.current_layout(pw) != nullptr;
  if (!s && !shows_layout) return std::move(area).child(getting_started(cx));

  auto self = cx.weak_entity();
  panes::SplitViewInput in;
  in.boards = &panes_.boards;
  in.selection = selection_.launch();
  in.selected = pw.selected_session();
  in.flash = panes_.flash;
  in.drag = &panes_.split_drag;
  in.drop_hint = panes_.drop_hint;
  in.sidebar_left = true;
  in.right_panel_shown = false;
  in.colors = {ui::rgb(c.accent), ui::rgba(c.window_fill), ui::rgba(c.border),
               ui::rgb(c.text_secondary), ui::rgb(c.accent)};
  in.scheme = scheme;

  panes::SplitViewActions act;
  act.card = [this, &window, &cx](const std::string& launch, bool with_bar) {
    return panes::PaneInsides::card(launch, with_bar, window, insides_host(), *this, cx);
  };
  act.gap_press = [self](const panes::BoardKey& key, const panes::SplitPath& path, int clicks,
                         ui::Window& window) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      DesktopPanes w(d, cx);
      if (clicks >= 2) {
        d.panes_.equalize(w, key, path);
        return;
      }
      d.panes_.begin_drag(w, key, path);
      // The moves and the release may come before the next frame is
      // built (a quick drag, a busy window): the frame shown now hears
      // them too, not only the frames rendered while the drag lasts.
      if (d.panes_.split_drag) d.watch_gap_drag(window, cx);
    });
  };
  act.card_press = [self](const std::string& launch) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      DesktopPanes w(d, cx);
      d.panes_.focus_pane(w, launch);
    });
  };
  act.laid_out = [self](ui::Bounds b) {
    self.update([&](Desktop& d, ui::Context<Desktop>&) {
      d.pane_bounds_ = {b.x, b.y, b.width, b.height};
    });
  };
  act.empty_wall = [this, &cx] { return empty_wall(cx); };
  act.drag_move = [self](const std::string& dragged, const std::string& card, ui::Bounds b,
                         ui::Point p, ui::Window& window) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      // A menu or the palette over the panes, or the narrow window's
      // sidebar overlay under the pointer, takes the drag: no pane does.
      // A hint shown before the cover came goes with it: the drop would
      // not land there.
      const auto placement = d.sidebar_placement(window);
      if (d.menu_open() || d.palette_.open ||
          (placement.overlay && p.x < d.column_.shown_width() + 52)) {
        if (std::exchange(d.panes_.drop_hint, std::nullopt)) cx.notify();
        return;
      }
      const panes::Rect r{b.x, b.y, b.width, b.height};
      if (d.panes_.drag_over_pane(dragged, card, r, p.x, p.y)) cx.notify();
    });
  };
  act.drag_settle = [self](bool dragging, bool inside) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (d.panes_.settle_drag(dragging, inside)) cx.notify();
    });
  };
  act.drop = [self](const std::string& dragged, const std::string& card, ui::Point p) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      DesktopPanes w(d, cx);
      d.panes_.drop_session(w, dragged, card, p.x, p.y);
      cx.notify();
    });
  };
  return std::move(area).child(panes::pane_area(in, act));
}

// While a gap is held, every mouse move resizes its split; the release
// ends the drag and saves the ratio.
void Desktop::watch_gap_drag(ui::Window& window, ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  window.on_window_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window&) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      DesktopPanes w(d, cx);
      d.panes_.drag_move(w, e.position.x, e.position.y, e.pressed_button == ui::MouseButton::Left);
    });
  });
  window.on_window_mouse_up([self](const ui::MouseUpEvent&, ui::Window&) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      DesktopPanes w(d, cx);
      d.panes_.end_drag(w);
      cx.notify();
    });
  });
}

ui::Element Desktop::pane_content(const std::string& launch, ui::Window& window, bool& focused) {
  return panes::PaneInsides::content(launch, window, focused, insides_host(), *this);
}

ui::Element Desktop::empty_wall(ui::Context<Desktop>& cx) {
  return panes::PaneInsides::empty_wall(insides_host(), *this, cx);
}

}  // namespace tarv::app
