#include "files/controls.hpp"

#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"

namespace tarv::app::files {

ui::Element control(const theme::Palette& p, std::string label, std::string id, bool active) {
  auto e = ui::div()
               .id(std::move(id))
               .role(ui::Role::Button)
               .aria_label(label)
               .h(ui::px(20))
               .flex_shrink_0()
               .flex_row()
               .items_center()
               .justify_center()
               .whitespace_nowrap()
               .p_x(ui::px(6))
               .rounded(5)
               .text_size(ui::px(11))
               .text_color(ui::rgb(active ? p.text_primary : p.text_muted))
               .cursor_pointer();
  if (active) e = std::move(e).bg(ui::rgba(p.selected_fill));
  return std::move(e)
      .hover([p](ui::Style& s) {
        s.background = ui::rgba(p.hover_fill);
        s.text.color = ui::rgb(p.text_primary);
      })
      .child(ui::text(std::move(label)));
}

ui::Element close_control(const theme::Palette& p, std::string id, std::string label) {
  return ui::div()
      .id(std::move(id))
      .role(ui::Role::Button)
      .aria_label(std::move(label))
      .rounded(4)
      .flex_row()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .text_color(ui::rgb(p.text_muted))
      .hover([p](ui::Style& s) {
        s.background = ui::rgba(p.hover_fill);
        s.text.color = ui::rgb(p.text_primary);
      });
}

ui::Element compact_icon_button(const theme::Palette& p, std::string icon, std::string id,
                                std::string tooltip, bool active) {
  const std::string group = "compact-icon-" + id;
  auto e = ui::div()
               .id(std::move(id))
               .role(ui::Role::Button)
               .aria_label(tooltip)
               .group(group)
               .size(ui::px(22))
               .flex_shrink_0()
               .flex_row()
               .items_center()
               .justify_center()
               .rounded(5)
               .cursor_pointer()
               .tooltip(ui::tip(tooltip, p))
               .focus_visible([p](ui::Style& s) {
                 s.border_widths = {1, 1, 1, 1};
                 s.border_color = ui::rgb(p.accent);
               });
  if (active)
    e = std::move(e).bg(ui::rgba(p.selected_fill));
  else
    e = std::move(e).hover([p](ui::Style& s) { s.background = ui::rgba(p.hover_fill); });
  return std::move(e).child(
      ui::sized_icon(std::move(icon), 13.5f)
          .text_color(ui::rgb(active ? p.text_primary : p.text_muted))
          .group_hover(group, [p](ui::Style& s) { s.text.color = ui::rgb(p.text_primary); }));
}

std::vector<ui::BoxShadow> tab_active_shadow(theme::Scheme scheme) {
  if (scheme == theme::Scheme::Light)
    return {{ui::rgba(0x00000014), {0, 1}, 1.5f, -0.5f, false},
            {ui::rgba(0x0000000a), {0, 0.5f}, 0.5f, 0, false}};
  return {{ui::rgba(0xffffff17), {0, 1}, 0, 0, true},
          {ui::rgba(0x0000006b), {0, 1}, 1.5f, -0.5f, false}};
}

ui::Element tab_strip_fade(const theme::Palette& p) {
  auto fade = ui::div()
                  .id("file-tabs-fade")
                  .absolute()
                  .top(ui::px(0))
                  .right(ui::px(0))
                  .bottom(ui::px(0))
                  .w(ui::px(24))
                  .flex_row();
  for (const std::uint8_t alpha : {28, 69, 120, 170, 216, 248})
    fade = std::move(fade).child(
        ui::div().w(ui::px(4)).h_full().bg(ui::rgba(theme::tint(p.panel_fill, alpha))));
  return fade;
}

}  // namespace tarv::app::files
