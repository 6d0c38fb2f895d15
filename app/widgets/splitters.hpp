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
// The same handle in two parts, for a track followed by a region that
// takes the pointer: what is drawn later is hit first, so a hit area drawn
// with its track would lose its half over that region. The track only
// holds the space; the hit area is placed from the following region's left
// edge and is drawn by that region as its last child (the region is
// `relative()`), above the region's own content.
struct PaneSplitterParts {
  Element track;
  Element hit_area;
};
PaneSplitterParts pane_splitter_parts(const theme::Palette& p, std::string id, bool show_grip,
                                      bool active, SplitterListener listener, float width);
// The sidebar's height ratio: a 10 px high handle with a hairline and a grip.
Element horizontal_splitter(const theme::Palette& p, std::string id, bool active,
                            SplitterListener listener);
// The sidebar's project column: a 1 px divider that is always visible.
Element inner_vertical_splitter(const theme::Palette& p, std::string id, bool active,
                                SplitterListener listener);

}  // namespace tarv::ui
