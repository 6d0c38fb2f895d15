#pragma once
// Painting a keyed canvas again without building a frame.

#include <cstdint>
#include <functional>
#include <vector>

#include "tarv/ui/element.hpp"
#include "tarv/ui/geometry.hpp"

namespace tarv::ui {

class App;

// What a keyed canvas paints now: its new paint key and the rectangles
// (canvas coordinates) that changed since the key it last reported; no
// rectangles with a new key repaint all of it (as Element::dirty_rects).
struct CanvasChange {
  std::uint64_t key = 0;
  std::vector<Bounds> rects;
};

// A view whose change shows only inside one keyed canvas (a terminal's
// output) paints that canvas again in the frame the window shows now: no
// render, no layout, no damage search; the canvas's paint runs again with
// what it reads then, in the bands `change` reports. `change` is asked only
// once the window can take it: false (nothing asked) when no window shows
// exactly one canvas with this id, or a frame is to be built anyway (the
// view then notifies, and renders as usual).
bool repaint_canvas(App& app, const ElementId& canvas, const std::function<CanvasChange()>& change);

}  // namespace tarv::ui
