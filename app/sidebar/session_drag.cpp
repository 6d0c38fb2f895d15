/*
 * Makes a function that turns a row element into a drag source. Colours are resolved once, when
 * the function is made; the title is worked out each time it is applied to a session.
 */
#include "sidebar/session_drag.hpp"

#include <memory>
#include <string>
#include <utility>

#include "panes/drag_ghost.hpp"
#include "panes/dragged_session.hpp"
#include "sidebar/triage.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {

DragSource session_drag_source(std::uint8_t scheme, api::Launchers launchers) {
  const auto& colours = theme::palette(scheme);
  const panes::GhostColors ghost{ui::rgb(colours.overlay_fill), ui::rgb(colours.text_secondary),
                                 ui::rgb(colours.text_primary)};
  return [ghost, launchers = std::move(launchers)](ui::Element e, const protocol::Session& s) {
    // The title sits behind a shared pointer, so copies of the payload share one string.
    panes::DraggedSession dragged{
        s.launch_id, std::make_shared<const std::string>(activity::session_title(s, launchers))};
    return std::move(e).on_drag<panes::DraggedSession>(
        std::move(dragged), [ghost](const panes::DraggedSession& d, ui::Window&) {
          return panes::drag_ghost(d, ghost);
        });
  };
}

}  // namespace tarv::app::sidebar
