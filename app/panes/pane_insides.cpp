/*
 * Finds where a pane's menu opens, falling back to the event's press position when the button
 * lookup fails.
 */
#include "panes/pane_insides.hpp"

namespace tarv::app::panes {

ui::Point pane_menu_point(const std::string& launch, const ui::ClickEvent& e, ui::Window& w) {
  if (e.from_keyboard)
    if (auto b = w.find("pane-more-" + launch))
      return {b->bounds.x + b->bounds.width, b->bounds.y + b->bounds.height};
  return e.down.position;
}

}  // namespace tarv::app::panes
