/*
 * Assembles the drag handles from shared pieces: an element that takes up space in the layout, a
 * hit area that receives the press, and a line, sometimes with a grip, inside it. One string is
 * both element id and hover group, so pointing anywhere in the hit area lights its children. While
 * `active` is set, the lit look is applied directly and needs no hover. No drag state is kept
 * here; the caller passes it in again on each build.
 */
#include "widgets/splitters.hpp"

#include <algorithm>

#include "widgets/hover_tip.hpp"

namespace tarv::ui {

namespace {

// The hit area: named by `id`, which is also the hover group that lights
// the line and the grip.
Element hit_area(const std::string& id, Cursor cursor, SplitterListener listener) {
  return div().id(id).group(id).cursor(cursor).on_mouse_down(
      MouseButton::Left, [listener = std::move(listener)](const MouseDownEvent& e, Window& w) {
        // An empty std::function would throw when called, so a handle may be built with nullptr as
        // its listener and then ignores presses.
        if (listener) listener(e, w);
      });
}

StyleFn fill(Rgba colour) {
  return [colour](Style& s) { s.background = colour; };
}

// Sets size and fill in one hover rule, so a grip grows and changes colour together; its parent
// centres it, so it grows evenly to both sides.
StyleFn grow_to(float width, float height, Rgba colour) {
  return [=](Style& s) {
    s.width = px(width);
    s.height = px(height);
    s.background = colour;
  };
}

// A line that shows only while lit.
Element lit_line(Element line, const std::string& group, bool active, Rgba lit) {
  // The line has no fill of its own when idle, yet it keeps its size, so lighting it moves
  // nothing.
  line = std::move(line).rounded(9999);
  if (active) return std::move(line).bg(lit);
  return std::move(line).group_hover(group, fill(lit));
}

Element vertical_track(float width) {
  // Not allowed to shrink, so a crowded row cannot squeeze the track below its width.
  return div().relative().w(px(width)).h_full().flex_shrink_0();
}

// The pane splitter's hit area with its line and grip, `left` px from the
// left edge of the element that holds it.
Element pane_hit_area(const theme::Palette& p, const std::string& id, bool show_grip, bool active,
                      SplitterListener listener, float hit, float left) {
  Rgba lit = rgba(theme::tint(p.accent, 0x88));
  Rgba accent = rgb(p.accent);
  // The line is 2 px wide in the middle of the hit area: with a hit of 12 its left is (12 - 2) / 2
  // = 5, leaving 5 px on each side.
  auto line = lit_line(div().absolute().top(px(12)).bottom(px(12)).left(px((hit - 2) / 2)).w(px(2)),
                       id, active, lit);
  auto grip = div().rounded(9999);
  if (active) {
    grip = std::move(grip).w(px(4)).h(px(36)).bg(accent);
  } else {
    // Without show_grip the idle grip still has its size but no fill, so it appears only on hover.
    grip = std::move(grip).w(px(3)).h(px(28)).group_hover(id, grow_to(4, 36, accent));
    if (show_grip) grip = std::move(grip).bg(rgba(theme::tint(p.text_muted, 0x55)));
  }
  return hit_area(id, Cursor::ResizeLeftRight, std::move(listener))
      .tooltip(tip("拖动调宽 · 双击恢复默认", p))
      .absolute()
      .top(px(0))
      .bottom(px(0))
      .left(px(left))
      .w(px(hit))
      .flex_row()
      .items_center()
      .justify_center()
      .child(std::move(line))
      .child(std::move(grip));
}

// Thin tracks are widened to 12 px for the pointer; a track of 20 keeps 20.
float pane_hit_width(float width) { return std::max(width, 12.f); }

}  // namespace

Element splitter(const theme::Palette& p, std::string id, bool active, SplitterListener listener) {
  Rgba lit = rgba(theme::tint(p.accent, 0x99));
  auto line = lit_line(div().w(px(2)).mt(px(8)).mb(px(8)), id, active, lit);
  // The hit area reaches 3 px past both sides of the 4 px track: from -3 to 7, centred on 2. Being
  // absolute, it adds nothing to the layout width.
  return vertical_track(4).child(hit_area(id, Cursor::ResizeLeftRight, std::move(listener))
                                     .absolute()
                                     .top(px(0))
                                     .bottom(px(0))
                                     .left(px(-3))
                                     .w(px(10))
                                     .flex_row()
                                     .justify_center()
                                     .child(std::move(line)));
}

Element pane_splitter(const theme::Palette& p, std::string id, bool show_grip, bool active,
                      SplitterListener listener, float width) {
  // For a width of 6 the hit is 12 and its left (6 - 12) / 2 = -3, so it overhangs the track
  // equally on both sides.
  const float hit = pane_hit_width(width);
  return vertical_track(width).child(
      pane_hit_area(p, id, show_grip, active, std::move(listener), hit, (width - hit) / 2));
}

PaneSplitterParts pane_splitter_parts(const theme::Palette& p, std::string id, bool show_grip,
                                      bool active, SplitterListener listener, float width) {
  // The left edge is counted from the region after the track, hence the extra -width: for 6 it is
  // -6 - 3 = -9, which covers the track and 3 px on either side.
  const float hit = pane_hit_width(width);
  // Centred on the track that ends where the holding region starts.
  return {vertical_track(width), pane_hit_area(p, id, show_grip, active, std::move(listener), hit,
                                               -width + (width - hit) / 2)};
}

Element horizontal_splitter(const theme::Palette& p, std::string id, bool active,
                            SplitterListener listener) {
  Rgba lit = rgba(theme::tint(p.accent, 0x88));
  Rgba accent = rgb(p.accent);
  auto line = div().absolute().top(px(4.5f)).left(px(10)).right(px(10)).h(px(1));
  // Unlike the lines made by lit_line, this one shows the divider colour when idle, and hover
  // replaces that fill.
  line = active ? std::move(line).bg(lit)
                : std::move(line).bg(rgba(p.divider)).group_hover(id, fill(lit));
  auto grip = div().rounded(9999);
  grip = active ? std::move(grip).w(px(44)).h(px(3.5f)).bg(accent)
                : std::move(grip)
                      .w(px(28))
                      .h(px(3))
                      .bg(rgba(theme::tint(p.text_muted, 0x55)))
                      .group_hover(id, grow_to(44, 3.5f, accent));
  return hit_area(id, Cursor::ResizeUpDown, std::move(listener))
      .tooltip(tip("拖动调整高度比例 · 双击恢复默认", p))
      .relative()
      .w_full()
      .h(px(10))
      .flex_shrink_0()
      .flex_row()
      .items_center()
      .justify_center()
      .child(std::move(line))
      .child(std::move(grip));
}

Element inner_vertical_splitter(const theme::Palette& p, std::string id, bool active,
                                SplitterListener listener) {
  Rgba lit = rgba(theme::tint(p.accent, 0x99));
  auto line =
      lit_line(div().absolute().top(px(8)).bottom(px(8)).left(px(4)).w(px(2)), id, active, lit);
  // The track itself is the visible 1 px divider. The hit area runs from -4.5 to 5.5, so its
  // centre, and that of the line at 4 to 6 inside it, falls on the divider's middle at 0.5.
  return vertical_track(1)
      .bg(rgba(p.divider))
      .child(hit_area(id, Cursor::ResizeLeftRight, std::move(listener))
                 .tooltip(tip("拖动调整项目列宽度 · 双击恢复默认", p))
                 .absolute()
                 .top(px(0))
                 .bottom(px(0))
                 .left(px(-4.5f))
                 .w(px(10))
                 .child(std::move(line)));
}

}  // namespace tarv::ui
