#pragma once
// The files panel's two small controls: a 20 px text button and a 22 px
// square icon button with an active state. The caller attaches the click.

#include <string>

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

}  // namespace tarv::app::files
