#pragma once
// The files panel's two small controls: a 20 px text button and a 22 px
// square icon button with an active state. The caller attaches the click.

#include <string>
#include <vector>

#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::files {

ui::Element control(const theme::Palette& p, std::string label, std::string id,
                    bool active = false);
// A small square close control: muted cross, hover fill; the caller sizes
// and places it.
ui::Element close_control(const theme::Palette& p, std::string id, std::string label);
ui::Element compact_icon_button(const theme::Palette& p, std::string icon, std::string id,
                                std::string tooltip, bool active);
// The lift of the active document tab: a soft drop shadow on light
// schemes; a one-pixel top highlight over a darker drop on dark ones.
std::vector<ui::BoxShadow> tab_active_shadow(theme::Scheme scheme);
// The fade over the right end of a scrolling tab strip, in the panel's
// colour: six 4 px strips growing opaque towards the edge.
ui::Element tab_strip_fade(const theme::Palette& p);

}  // namespace tarv::app::files
