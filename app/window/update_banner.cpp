/*
 * Builds the pill that offers a new version and the row that sets it beside the header. The pill
 * is a div given a button's role, label and tab stop, and a click only calls `open_updates`;
 * nothing here starts an update.
 */
#include "window/update_banner.hpp"

#include <fmt/format.h>

#include <utility>

#include "icons/icons.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {

using ui::px;

ui::Element update_banner(const std::string& version, std::uint8_t scheme,
                          std::function<void()> open_updates) {
  const auto& c = theme::palette(scheme);
  const auto accent = ui::rgb(c.accent);
  return ui::div()
      .id("update-ready")
      .role(ui::Role::Button)
      .aria_label(fmt::format("新版本 {} 已准备好，打开更新设置", version))
      .tab_stop(true)
      .focus_ring(false)
      .cursor_pointer()
      .tooltip(ui::tip("新版本已下载并核对好，退出时更新；也可以现在重启更新", c))
      .flex_row()
      .flex_shrink_0()
      .h(px(24))
      .items_center()
      .p_x(px(8))
      .gap(ui::rems(0.25f))
      .rounded(12)
      .text_size(px(12))
      .text_color(accent)
      .bg(ui::rgba(theme::tint(c.accent, 0x24)))
      .hover([fill = ui::rgba(theme::tint(c.accent, 0x3A))](ui::Style& s) { s.background = fill; })
      .focus_visible([accent](ui::Style& s) {
        // Replaces the ring turned off by focus_ring(false), so keyboard focus still shows.
        s.border_widths = {1, 1, 1, 1};
        s.border_color = accent;
      })
      .on_click([open = std::move(open_updates)](const ui::ClickEvent&, ui::Window&) {
        // An empty callback leaves the click without effect.
        if (open) open();
      })
      .child(ui::sized_icon(icons::path(icons::Icon::ArrowUp), 12))
      .child(ui::text(fmt::format("新版本 {}", version)));
}

ui::Element header_with_banner(ui::Element header, ui::Element banner) {
  // The header takes the spare width, and its minimum width of 0 lets it shrink below its content
  // instead of pushing the pill out.
  return ui::div()
      .id("header-with-update")
      .flex_row()
      .flex_shrink_0()
      .items_center()
      .pr(px(10))
      .child(std::move(header).flex_1().min_w(px(0)))
      .child(std::move(banner));
}

}  // namespace tarv::app::window
