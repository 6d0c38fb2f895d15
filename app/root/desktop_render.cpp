// The window's composition: the sidebar column, the pane area and the
// palette overlay, drawn from the root entity each frame.
#include <fmt/format.h>

#include <algorithm>

#include "keymap/key_map.hpp"
#include "root/desktop.hpp"
#include "shell/theme.hpp"
#include "sidebar/sidebar_view.hpp"
#include "sidebar/triage.hpp"
#include "tarv/protocol/sidebar_projection.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/ui/paint.hpp"

namespace tarv::app {

namespace {

panes::RunPhase run_phase(domain::LaunchPhase phase) {
  switch (phase) {
    case domain::LaunchPhase::Starting: return panes::RunPhase::Starting;
    case domain::LaunchPhase::Running: return panes::RunPhase::Running;
    case domain::LaunchPhase::Exited: return panes::RunPhase::Exited;
    case domain::LaunchPhase::Stopped: return panes::RunPhase::Stopped;
    case domain::LaunchPhase::Unknown: break;
  }
  return panes::RunPhase::Unknown;
}

std::uint8_t scheme_of(ui::App& app) {
  if (auto* d = app.try_global<theme::Display>()) return d->scheme;
  return 1;
}

}  // namespace

// The status line's colour: the explicit tone written with this very
// text, else the tone its words carry.
std::uint32_t Desktop::status_colour(const theme::Palette& c) const {
  auto tone = status_tone_ && status_tone_->first == status_ ? status_tone_->second
                                                             : status::notice(status_);
  switch (tone) {
    case status::NoticeTone::Warning: return c.warning;
    case status::NoticeTone::Success: return c.success;
    case status::NoticeTone::Progress: break;
  }
  return c.text_secondary;
}

ui::Element Desktop::render(ui::Window& window, ui::Context<Desktop>& cx) {
  const auto scheme = scheme_of(app_);
  const auto& c = theme::palette(scheme);
  if (!sidebar_.engaged) sidebar_.held_orders.clear();
  badge_.set(window, static_cast<int>(std::count_if(
                         data_.sessions.begin(), data_.sessions.end(),
                         [](const protocol::Session& s) { return protocol::needs_you(s); })));
  sync_desktop_presence(
      window.is_active(),
      selected_record_ ? std::optional(selected_record_->session_id) : std::nullopt, cx);
  auto self = cx.weak_entity();
  if (!spinner_timer_) {
    // Working dots turn every 125 ms; the window repaints only while one shows.
    spinner_timer_.emplace(
        cx.executor(), ui::Millis(125),
        [self] {
          self.update([](Desktop& d, ui::Context<Desktop>& cx) {
            bool working =
                std::any_of(d.data_.sessions.begin(), d.data_.sessions.end(), [&](const auto& s) {
                  return protocol::signal(s, d.data_.synced).tone == protocol::Tone::Working;
                });
            if (working) cx.notify();
          });
        },
        true);
  }

  sidebar::RowContext row;
  row.scheme = scheme;
  row.now_ms = status::now_ms();
  row.synced = data_.synced;
  row.selected_launch = selected_launch_;
  row.launchers = data_.launchers;
  row.on_select = [self](const std::string& launch) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.run_command(commands::SelectSession{launch}, cx);
    });
  };
  sidebar::FrameActions actions;
  actions.select = row.on_select;
  actions.toggle_group = [self](const std::string& folder) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.run_command(commands::ToggleGroup{folder}, cx);
    });
  };
  actions.show_more = [self](const std::string& folder) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.run_command(commands::ToggleMoreRows{folder}, cx);
    });
  };

  actions.engage = [self] {
    self.update([](Desktop& d, ui::Context<Desktop>& cx) { d.set_sidebar_engaged(true, cx); });
  };
  if (sidebar_.engaged) {
    // Leaving the list lets the fresh order return.
    window.on_window_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window& w) {
      auto list = w.find("sidebar-list");
      if (list && list->bounds.contains(e.position)) return;
      self.update([](Desktop& d, ui::Context<Desktop>& cx) { d.set_sidebar_engaged(false, cx); });
    });
  }

  auto root =
      ui::div()
          .id("desktop")
          .size_full()
          .relative()
          .flex_row()
          .bg(ui::rgba(c.window_fill))
          .text_color(ui::rgb(c.text_primary))
          .text_size(ui::px(13))
          .track_focus(focus_handle_)
          .key_context("Workspace")
          .on_action("tarv::QuickAccess",
                     [self](ui::Window&) {
                       self.update([](Desktop& d, ui::Context<Desktop>& cx) {
                         if (d.palette_.open && d.palette_.mode == palette::PaletteMode::General)
                           d.dismiss_overlays(cx);
                         else
                           d.run_command(commands::QuickAccess{}, cx);
                       });
                     })
          .on_action("tarv::NewSession",
                     [self](ui::Window&) {
                       self.update([](Desktop& d, ui::Context<Desktop>& cx) {
                         d.run_command(commands::NewSession{}, cx);
                       });
                     })
          .capture_key_down([self](const ui::KeyDownEvent& e, ui::Window& w) {
            self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
              // The rename editor is a text input that takes its own keys.
              if (d.palette_.open) d.palette_key(e, w, cx);
            });
          })
          .child(sidebar::sidebar_frame(sidebar_inputs(), sidebar_, row, actions, status_,
                                        status_colour(c)))
          .child(render_pane_area(window, cx));
  if (palette_.open) root = std::move(root).child(render_palette(window, cx));
  return root;
}

// The pane area's least form: one pane for the selected run, its header
// and its live terminal view. Splits, boards and the wall come with the
// pane layout.
// Names the palette's key in force, which the user may have changed.
static std::string empty_hint(const keymap::Overrides& keys) {
  auto key = keymap::hint(keys, "quick-access");
  if (key.empty()) return "打开命令面板，选择“新建会话…”启动一个终端或 Agent";
  return "按 " + key + " 打开命令面板，选择“新建会话…”启动一个终端或 Agent";
}

ui::Element Desktop::render_pane_area(ui::Window& window, ui::Context<Desktop>& cx) {
  const auto scheme = scheme_of(app_);
  const auto& c = theme::palette(scheme);
  auto area = ui::div().id("pane-area").flex_1().min_w(ui::px(0)).h_full().flex_col();
  const auto* s = selected_session();

  std::vector<panes::PaneRun> runs;
  if (s) runs.push_back({s->launch_id, run_phase(s->phase), true, true});
  panes::PaneContext pane;
  pane.client = client_;
  pane.connection_ready = client_ && client_->connection_state() == client::ConnectionState::Ready;
  pane.sessions_synced = data_.synced;
  pane.focus_selected = focus_terminal_ || !window.focused() ||
                        window.focused() == std::optional<ui::FocusHandle>(focus_handle_);
  pane.scheme = scheme == 0   ? vt::Scheme::Light
                : scheme == 2 ? vt::Scheme::Black
                              : vt::Scheme::Dark;
  auto failures = live_.maintain<Desktop>(cx, window, runs, pane, nullptr);
  for (const auto& [launch, error] : failures) status_ = fmt::format("终端初始化失败：{}", error);
  std::optional<ui::Entity<terminal::TerminalView>> view;
  if (s) view = live_.view(s->launch_id);
  if (view && focus_terminal_ && !palette_.open && !rename_session_) {
    // A pending focus request (a new session, a closed overlay) lands on
    // the selected terminal.
    focus_terminal_ = false;
    view->read().focus_handle().focus(window);
  } else if (!view && focus_terminal_ && !palette_.open && !rename_session_) {
    focus_handle_.focus(window);
  }
  if (view) {
    // A text waiting for this run is typed once its terminal takes input;
    // the view never lets it submit by itself.
    if (auto it = pending_prefills_.find(s->launch_id);
        it != pending_prefills_.end() && view->read().ready()) {
      auto text = it->second;
      pending_prefills_.erase(it);
      view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        v.type_text(text, vcx);
      });
    }
  }
  if (auto at = live_.next_rebuild_at(); at && at != rebuild_at_) {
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

  if (!s) {
    return std::move(area).items_center().justify_center().child(
        ui::div()
            .id("empty-state")
            .flex_col()
            .items_center()
            .gap(ui::px(8))
            .text_color(ui::rgb(c.text_secondary))
            .child(ui::text(data_.sessions.empty() ? "还没有会话" : "选择左侧的一个会话"))
            .child(ui::div()
                       .text_size(ui::px(12))
                       .text_color(ui::rgb(c.text_muted))
                       .child(ui::text(empty_hint(keymap::current(app_))))));
  }
  auto sig = protocol::signal(*s, data_.synced);
  auto header = ui::div()
                    .id("pane-header")
                    .flex_row()
                    .items_center()
                    .gap(ui::px(8))
                    .h(ui::px(36))
                    .flex_shrink_0()
                    .p_x(ui::px(12))
                    .border_b(1)
                    .border_color(ui::rgba(c.border))
                    .child(status::status_dot(sig.tone, scheme, status::now_ms()))
                    .child(rename_session_ == s->session_id
                               ? render_rename(window, cx)
                               : ui::div()
                                     .id("pane-title")
                                     .font_weight(600)
                                     .whitespace_nowrap()
                                     .text_ellipsis()
                                     .child(ui::text(activity::session_title(*s, data_.launchers))))
                    .child(ui::div()
                               .id("pane-status")
                               .text_size(ui::px(12))
                               .text_color(ui::rgb(c.text_secondary))
                               .child(ui::text(std::string(sig.label))));
  auto body =
      ui::div().id(fmt::format("pane-{}", s->launch_id)).flex_1().min_h(ui::px(0)).flex_col();
  if (view) {
    body = std::move(body).child(ui::cached_view(*view));
  } else if (auto guidance = status::status_guidance(*s, data_.synced)) {
    body = std::move(body)
               .p(ui::px(12))
               .child(ui::div()
                          .text_size(ui::px(12))
                          .text_color(ui::rgb(c.text_muted))
                          .child(ui::text(std::string(*guidance))));
  }
  return std::move(area).child(std::move(header)).child(std::move(body));
}

// The rename editor in the pane's header.
ui::Element Desktop::render_rename(ui::Window& window, ui::Context<Desktop>&) {
  const auto& c = theme::palette(scheme_of(app_));
  auto field = ui::div();
  if (rename_input_) {
    rename_input_->update([&](input::TextInput& t, input::TextInput::Cx&) {
      if (!t.focus_handle.is_focused(window)) t.focus(window);
    });
    field = ui::div().flex_1().child(ui::view(*rename_input_, window));
  }
  return ui::div()
      .id("rename-input")
      .relative()
      .min_w(ui::px(220))
      .p_x(ui::px(6))
      .p_y(ui::px(2))
      .rounded(4)
      .border(1)
      .border_color(ui::rgb(c.accent))
      .text_color(ui::rgb(c.text_primary))
      .child(std::move(field));
}

ui::Element Desktop::render_palette(ui::Window& window, ui::Context<Desktop>& cx) {
  const auto scheme = scheme_of(app_);
  const auto& c = theme::palette(scheme);
  auto self = cx.weak_entity();
  auto rows = palette_items();
  if (palette_.selected >= rows.size() && !rows.empty()) palette_.selected = rows.size() - 1;

  // The query is the shared text input; the palette's own keys (arrows,
  // Enter, Escape) are taken before it by the window's capture listener.
  auto query = ui::div().id("palette-query").flex_1();
  if (palette_input_) {
    palette_input_->update([&](input::TextInput& t, input::TextInput::Cx&) {
      if (!t.focus_handle.is_focused(window)) t.focus(window);
    });
    query = std::move(query).child(ui::view(*palette_input_, window));
  }
  auto input = ui::div()
                   .id("palette-input")
                   .relative()
                   .h(ui::px(40))
                   .p_x(ui::px(14))
                   .flex_row()
                   .items_center()
                   .border_b(1)
                   .border_color(ui::rgba(c.border))
                   .text_color(ui::rgb(c.text_primary))
                   .child(std::move(query));

  auto list =
      ui::div().id("palette-rows").flex_col().max_h(ui::px(420)).overflow_y_scroll().p_y(ui::px(4));
  std::string_view section;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (i == 0 || r.section != section) {
      section = r.section;
      list = std::move(list).child(ui::div()
                                       .p_x(ui::px(14))
                                       .pt(ui::px(8))
                                       .pb(ui::px(4))
                                       .text_size(ui::px(11))
                                       .text_color(ui::rgb(c.text_muted))
                                       .child(ui::text(std::string(section))));
    }
    const bool selected = i == palette_.selected;
    auto item = ui::div()
                    .id(ui::ElementId("palette-row", static_cast<std::int64_t>(i)))
                    .role(ui::Role::Button)
                    .aria_label(r.title)
                    .aria_selected(selected)
                    .flex_row()
                    .items_center()
                    .gap(ui::px(8))
                    .h(ui::px(34))
                    .m_x(ui::px(6))
                    .p_x(ui::px(8))
                    .rounded(6)
                    .cursor_pointer()
                    .on_mouse_move([self, i](const ui::MouseMoveEvent&, ui::Window&) {
                      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                        if (d.palette_.selected != i) {
                          d.palette_.selected = i;
                          cx.notify();
                        }
                      });
                    })
                    .on_click([self, i](const ui::ClickEvent&, ui::Window&) {
                      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                        d.palette_.selected = i;
                        d.activate_palette(cx);
                      });
                    });
    if (selected) item = std::move(item).bg(ui::rgba(c.selected_fill));
    if (r.tone)
      item = std::move(item).child(status::status_lane(*r.tone, scheme, status::now_ms()));
    item = std::move(item)
               .child(ui::div().flex_shrink_0().whitespace_nowrap().child(ui::text(r.title)))
               .child(ui::div()
                          .flex_1()
                          .min_w(ui::px(0))
                          .whitespace_nowrap()
                          .text_ellipsis()
                          .text_size(ui::px(12))
                          .text_color(ui::rgb(c.text_muted))
                          .child(ui::text(r.detail)));
    list = std::move(list).child(std::move(item));
  }
  if (rows.empty())
    list = std::move(list).child(ui::div()
                                     .p(ui::px(14))
                                     .text_color(ui::rgb(c.text_muted))
                                     .child(ui::text("没有匹配的项目")));

  return ui::div()
      .id("palette-backdrop")
      .absolute()
      .inset_0()
      .flex_col()
      .items_center()
      .pt(ui::px(64))
      .on_mouse_down(
          ui::MouseButton::Left,
          [self](const ui::MouseDownEvent&, ui::Window&) {
            self.update([](Desktop& d, ui::Context<Desktop>& cx) { d.dismiss_overlays(cx); });
          })
      .child(ui::div()
                 .id("palette")
                 .role(ui::Role::Dialog)
                 .w(ui::px(560))
                 .flex_col()
                 .bg(ui::rgb(c.overlay_fill))
                 .border(1)
                 .border_color(ui::rgba(c.border))
                 .rounded(10)
                 .occlude()
                 .stop_mouse_propagation()
                 .child(std::move(input))
                 .child(std::move(list)));
}

}  // namespace tarv::app
