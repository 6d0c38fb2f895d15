#pragma once
// Drag handles between resizable regions: a track, a wider invisible hit
// area, a thin accent line lit while hovered or dragged, for two of them a
// grip, the resize cursor and a hover tip. A left press on the hit area
// reaches the caller's listener, which owns the drag (and restores the
// default size on a double click); the caller passes `active` while its
// drag lasts so the handle stays lit when the pointer slips off it.

#include <functional>
#include <string>

#include "tarv/ui/element.hpp"
#include "tarv/ui/input.hpp"
#include "widgets/palette.hpp"

namespace tarv::ui {

using SplitterListener = std::function<void(const MouseDownEvent&, Window&)>;

// The files view's tree column boundary: a 4 px track.
Element splitter(const theme::Palette& p, std::string id, bool active, SplitterListener listener);
// Beside the sidebar and the side panels: a track `width` px wide with a
// hit area at least 12 px wide centred on it, and a grip.
Element pane_splitter(const theme::Palette& p, std::string id, bool show_grip, bool active,
                      SplitterListener listener, float width);
// The sidebar's height ratio: a 10 px high handle with a hairline and a grip.
Element horizontal_splitter(const theme::Palette& p, std::string id, bool active,
                            SplitterListener listener);
// The sidebar's project column: a 1 px divider that is always visible.
Element inner_vertical_splitter(const theme::Palette& p, std::string id, bool active,
                                SplitterListener listener);

}  // namespace tarv::ui
