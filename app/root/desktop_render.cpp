// The window's composition: the sidebar column, the pane area and the
// palette overlay, drawn from the root entity each frame.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "keymap/key_map.hpp"
#include "keymap/shortcuts.hpp"
#include "palette/palette_catalogue.hpp"
#include "palette/palette_render.hpp"
#include "root/desktop.hpp"
#include "root/desktop_palette.hpp"
#include "root/desktop_panes.hpp"
#include "shell/perf.hpp"
#include "shell/theme.hpp"
#include "sidebar/navigation.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/keystroke.hpp"
#include "tarv/ui/paint.hpp"
#include "widgets/buttons.hpp"
#include "widgets/framed.hpp"
#include "widgets/list_lines.hpp"
#include "window/narrow_sidebar.hpp"

namespace tarv::app {

namespace {

std::uint8_t scheme_of(ui::App& app) {
  if (auto* d = app.try_global<theme::Display>()) return d->scheme;
  return 1;
}

}  // namespace

ui::Element Desktop::render(ui::Window& window, ui::Context<Desktop>& cx) {
  drawn_in_ = &window;
  const auto scheme = scheme_of(app_);
  const auto& c = theme::palette(scheme);
  marks_.arm_reminder(*this, cx);
  badge_.set(window, static_cast<int>(column_.list_summary(*this).needing));
  sync_desktop_presence(
      window.is_active(),
      selection_.record() ? std::optional(selection_.record()->session_id) : std::nullopt, cx);
  window::Chrome::offer_installed_notice(chrome_host(), *this);
  success_notice_.dismiss_later(notice_host(), *this, cx);
  batches_.forget_returned_undo(*this, batches_host());
  session_actions_.recover_selected(*this, session_actions_host(), cx);
  // The layouts are put right before anything is drawn from them: the
  // toolbar's wall count and the sidebar's pane marks read them first.
  {
    DesktopPanes pw(*this, cx);
    pane_runs_.follow_relaunches(panes_, pw, connection_.data().sessions,
                                 connection_.data().synced);
    panes_.render_pass(pw, connection_.data().synced, palette_.open, pipeline_.busy());
  }
  // Keys typed into a files panel no longer drawn would reach nothing: the
  // pane area gives them back to the selected pane.
  if (right_panel_.read().focus_out_of_sight(window)) focus_terminal_ = true;
  auto self = cx.weak_entity();
  pane_area_.keep_dots_turning(pane_area_host(), column_.list_summary(*this).working, cx);

  // The layout first: the row caps and the window's columns depend on it.
  column_.prepare(*this, window, cx);

  const auto placement = column_.placement(*this, window);
  sync_settings_nav(placement.shown());
  auto root = ui::div()
                  .id("desktop")
                  .size_full()
                  .relative()
                  .flex_row()
                  .bg(ui::rgba(window.translucent() ? c.window_fill_translucent : c.window_fill))
                  .text_color(ui::rgb(c.text_primary))
                  .text_size(ui::px(13))
                  .track_focus(focus_handle_)
                  .key_context("Workspace")
                  .on_modifiers_changed([self](const ui::ModifiersChangedEvent& e, ui::Window&) {
                    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                      d.column_.jump_modifiers(d, e.modifiers, cx);
                      d.live_.sync_modifiers(e.modifiers);
                    });
                  })
                  .capture_key_down([self, menu = menu_](const ui::KeyDownEvent& e, ui::Window& w) {
                    // An open menu takes the keys first; a key it does not
                    // take closes it and goes on.
                    if (menu.read().is_open()) {
                      if (menu.update([&](menus::ContextMenu& m, auto& mcx) {
                            return m.key(e.keystroke, mcx);
                          }))
                        w.stop_propagation();
                      return;
                    }
                    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                      // A chord typed with the primary modifier is no jump
                      // gesture: only the modifier alone shows the numbers.
                      const auto& m = e.keystroke.modifiers;
                      if ((m.control || m.platform) && !ui::is_modifier_key(e.keystroke.key))
                        d.column_.jump_chord_pressed(d);
                      // The rename editor is a text input that takes its own keys.
                      if (d.palette_.open) {
                        DesktopPalette pw(d, cx);
                        d.palette_.key(e, w, pw);
                      }
                    });
                  })
                  .child(window::Chrome::toolbar(chrome_host(), *this, window, cx));
  // The sidebar handle's hit area reaches over the main column's edge: the
  // column draws it last, so the column's own content never takes its presses.
  std::optional<ui::Element> edge_hit;
  if (placement.column) {
    // The settings scene brings its own section list.
    auto settings = settings_sidebar(column_.frame.width, cx);
    root =
        std::move(root).child(settings ? std::move(*settings) : column_.render(*this, window, cx));
    auto edge = column_.edge(*this, window, cx);
    root = std::move(root).child(std::move(edge.track));
    edge_hit = std::move(edge.hit_area);
  }
  auto main_column = window::Chrome::main_column(chrome_host(), *this, window, cx);
  if (edge_hit) main_column = std::move(main_column).child(std::move(*edge_hit));
  root = std::move(root).child(std::move(main_column));
  if (placement.overlay) {
    auto settings = settings_sidebar(column_.frame.width, cx);
    root = std::move(root).child(
        window::sidebar_overlay(settings ? std::move(*settings) : column_.render(*this, window, cx),
                                scheme, window.is_dragging(), [self] {
                                  self.update([](Desktop& d, ui::Context<Desktop>& cx) {
                                    d.column_.close_overlay();
                                    cx.notify();
                                  });
                                }));
  }
  root = with_key_actions(std::move(root), cx);
  // Escape closes the narrow sidebar overlay, else the page over the panes
  // (its bar shows Escape as the way back) or the widened files panel,
  // else leaves the wall, when nothing inside took the key.
  root = std::move(root).on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w) {
    if (e.keystroke.key != "escape" || e.keystroke.modifiers.any()) return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (d.palette_.open || d.rename_.session()) return;
      // The narrow window's sidebar overlay closes first.
      if (d.column_.close_overlay()) {
        cx.notify();
        w.stop_propagation();
        return;
      }
      if (d.settings_scene_.shown()) {
        d.settings_scene_.close();
        d.focus_terminal_ = true;
        cx.notify();
        w.stop_propagation();
        return;
      }
      if (d.right_panel_.read().files_widened() && !d.terminal_wide_ &&
          !d.archived_sessions_.shown()) {
        d.right_panel_.update([](files::RightPanelView& r, auto& rcx) { r.narrow_files(rcx); });
        d.focus_terminal_ = true;
        cx.notify();
        w.stop_propagation();
        return;
      }
      if (d.archived_sessions_.shown()) {
        d.archived_sessions_.set_shown(false);
        d.focus_terminal_ = true;
        cx.notify();
        w.stop_propagation();
        return;
      }
      if (!d.panes_.boards.wall_open) return;
      DesktopPanes pw(d, cx);
      d.panes_.leave_wall(pw, std::nullopt);
      w.stop_propagation();
    });
  });
  if (!activity_.notices().list().empty())
    root = std::move(root).child(activity_.render_notices(*this, scheme, window.is_dragging(), cx));
  if (palette_.open) {
    std::optional<bool> split_down;
    if (const auto& split = panes_.pending_split) split_down = split->axis == panes::Axis::Column;
    constexpr palette::PaletteOf<Desktop> of = [](Desktop& d) -> PaletteState& {
      return d.palette_;
    };
    root = std::move(root).child(palette::render_palette<DesktopPalette>(
        palette_, palette::HostedPalette<Desktop>::rows(palette_host(), *this),
        palette::project_title(sidebar::groups(column_.inputs(*this)), options_.cwd.string()),
        split_down, scheme_of(app_), window, of, cx));
  }
  // Always embedded: opening, stepping and closing the menu draw only it.
  root = std::move(root).child(ui::cached_view(menu_));
  column_.scroll_to_reveal(*this, window, cx);
  if (!list_frame_logged_ && connection_.data().synced && !connection_.data().sessions.empty() &&
      perf::enabled()) {
    // For start-up measures from outside the process: the first frame that
    // shows the synced session list.
    list_frame_logged_ = true;
    window.on_next_frame([n = connection_.data().sessions.size()](ui::Window&) {
      json::Object o;
      o.set("sessions", json::Value(static_cast<std::int64_t>(n)));
      perf::log("list_shown", json::Value(std::move(o)));
    });
  }
  return root;
}

}  // namespace tarv::app
