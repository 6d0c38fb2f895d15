/*
 * Builds the callback that draws the label for a drag. The title is copied into a shared string,
 * empty when there is none, so the callback does not need the dragged session to outlive this
 * call.
 */
#include "panes/drag_ghost.hpp"

#include <memory>
#include <string>

namespace tarv::app::panes {

ui::DragPreview drag_ghost(const DraggedSession& dragged, GhostColors colors) {
  auto title = std::make_shared<const std::string>(dragged.title ? *dragged.title : std::string());
  return [title, colors](ui::Window&) {
    return ui::div()
        .id("drag-ghost")
        .p_y(ui::px(5))
        .p_x(ui::px(10))
        .rounded(6)
        .bg(colors.bg_pane)
        .border(1)
        .border_color(colors.border_strong)
        .text_size(ui::px(12.5f))
        .text_color(colors.fg_primary)
        .font_family(".SystemUIFont")
        .whitespace_nowrap()
        .child(ui::text(*title));
  };
}

}  // namespace tarv::app::panes
