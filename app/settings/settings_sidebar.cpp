/*
 * Builds the column shown in the sidebar while the settings scene is open: a strip that starts a
 * window move on a left press, then the section list with the back button handed into it. It is
 * built from the view's state at the time of the call, and nothing is kept here. A section click
 * goes back into the view through its entity, while the back button runs the caller's callback.
 * The focus handles come from the view, so each rebuild uses the same ones.
 */
#include "settings/settings_sidebar.hpp"

#include "icons/icons.hpp"
#include "integrations/agent_attention.hpp"
#include "settings/navigation.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

namespace {

ui::Element back_button(const theme::Palette& p, const ui::FocusHandle& focus,
                        std::function<void()> back) {
  return ui::div()
      .id("settings-back")
      .role(ui::Role::Button)
      .aria_label("返回会话")
      .track_focus(focus)
      .tab_stop(true)
      .focus_ring(false)
      .flex_row()
      .flex_shrink_0()
      .items_center()
      .h(ui::px(32))
      .mb(ui::px(6))
      .p_x(ui::px(10))
      .gap(ui::rems(0.5f))
      .rounded(6)
      .text_size(ui::px(13))
      .text_color(ui::rgb(p.text_secondary))
      .cursor_pointer()
      .hover([fill = ui::rgba(p.hover_fill), text = ui::rgb(p.text_primary)](ui::Style& st) {
        // The colours are captured as values because the palette is only borrowed for the building
        // call, while this handler runs later.
        st.background = fill;
        st.text.color = text;
      })
      .focus_visible([accent = ui::rgb(p.accent)](ui::Style& st) {
        // Stands in for the focus ring turned off above; without it keyboard focus would not be
        // visible.
        st.border_widths = {1, 1, 1, 1};
        st.border_color = accent;
      })
      .on_click([back = std::move(back)](const ui::ClickEvent&, ui::Window&) {
        // Calling an empty `std::function` throws, so a button without a callback does nothing.
        if (back) back();
      })
      .child(ui::glyph("icons/chevron-left.svg", p.text_muted))
      .child(ui::text("返回会话"));
}

}  // namespace

ui::Element settings_sidebar(const ui::Entity<SettingsView>& view, const theme::Palette& p,
                             float width, std::function<void()> back) {
  const auto& v = view.read();
  Navigation nav{
      v.section(), integrations::pending_count(v.integrations()), v.nav_focus(),
      [view](std::uint8_t i) {
        // The entity handle is captured by copy, since the click comes after this function has
        // returned. Going through `show_section` also ends a running key recording and starts the
        // reads the chosen section needs.
        view.update([&](SettingsView& s, SettingsView::Cx& cx) { s.show_section(i, cx); });
      }};
  return ui::div()
      .id("sidebar")
      .flex_col()
      .flex_shrink_0()
      .w(ui::px(width))
      .h_full()
      .bg(ui::rgb(p.panel_fill))
      .border_r(1)
      .border_color(ui::rgba(p.border))
      .child(ui::div()
                 .id("sidebar-title")
                 .h(ui::px(44))
                 .flex_shrink_0()
                 .on_mouse_down(ui::MouseButton::Left,
                                [](const ui::MouseDownEvent&, ui::Window& w) { w.start_move(); }))
      .child(nav_list(p, nav, back_button(p, v.back_focus(), std::move(back))).p_x(ui::px(10)));
}

}  // namespace tarv::app::settings
