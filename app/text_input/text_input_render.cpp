// Drawing a text input: the element with its styles, focus and listeners,
// and a canvas whose layout step measures the multi-line content, decides
// whether the element must render again at another size and scrolls the
// caret into view, and whose paint step draws the selection, the text and
// the caret, records the painted lines and registers the input method.

#include <algorithm>
#include <cmath>
#include <functional>

#include "tarv/ui/paint.hpp"
#include "tarv/ui/window.hpp"
#include "text_input/input_method.hpp"
#include "text_input/text_input.hpp"
#include "widgets/palette.hpp"

namespace tarv::input {

namespace {

constexpr float kInsetX = 8, kInsetY = 4;
constexpr float kCaretWidth = 1.5f, kCaretHeight = 20;
// Size differences up to half a pixel count as equal, so rounding alone does not ask for frame
// after frame.
constexpr float kTolerance = 0.5f;
// The canvas is 2 px shorter than the element, which leaves room for the 1 px border above and
// below.
constexpr float kSingleLineHeight = 32, kSingleLineCanvas = 30;

// Takes off the 8 px inset on both sides and keeps at least 48 px: a viewport of 260 wraps at 244,
// one of 40 at 48. Measuring, caret placement and painting must all use this width, or their rows
// would disagree.
float wrap_width_for(float viewport_width) { return std::max(viewport_width - 16, 48.f); }

// What the canvas keeps of the frame it was rendered in.
struct Snapshot {
  std::string placeholder;
  // The overflow flag, content width and canvas height are the sizes this frame was built with.
  // layout_step() compares them with fresh measurements to decide whether another frame is needed.
  bool overflow = false;
  float content_width = 0;
  // Shared with the input, not copied: the layout and paint steps see the text as it is when they
  // run, and what they record stays for the next render.
  std::shared_ptr<Buffer> buffer;
  ui::ScrollHandle scroll;
  // Weak, so that a canvas left over from an old frame does not keep the input alive.
  ui::WeakEntity<TextInput> input;
  ui::FocusHandle focus;
  float canvas_height = 0;
  bool multiline = false, wrap = false, focused = false;
};

// Needs focus both when rendered and now. Losing focus after the render hides the caret at once,
// while gaining it waits for the next render.
bool still_focused(const Snapshot& s, ui::Window& w) { return s.focused && s.focus.is_focused(w); }

// Asks for one more frame. The layout step runs inside the window's frame,
// which marks itself clean when it ends, so the request waits for the end
// of this frame.
void repaint(const Snapshot& s, ui::Window& w) {
  w.on_next_frame([input = s.input](ui::Window&) {
    input.update([](TextInput&, TextInput::Cx& cx) { cx.notify(); });
  });
}

// The caret's place in content coordinates: x from the text's left, top
// of its row.
ui::Point caret_in_content(ui::TextSystem& ts, const Buffer& b, bool wrapped, float wrap_width) {
  // With no text or no measured rows the caret belongs at the start of the first row, also when a
  // placeholder is showing.
  if (b.text.empty() || b.metrics.empty())
    return {kInsetX, b.metrics.empty() ? kInsetY : b.metrics.front().y + kInsetY};
  // A row's end leaves out its line feed, so the first row whose end reaches the cursor is the
  // right one. In "ab\ncd" cursor 2 is the end of the first row and cursor 3 the start of the
  // second.
  auto it = std::find_if(b.metrics.begin(), b.metrics.end(),
                         [&](const LineMetric& m) { return m.end >= b.cursor; });
  const LineMetric& m = it == b.metrics.end() ? b.metrics.back() : *it;
  std::string_view line = std::string_view(b.text).substr(m.start, m.end - m.start);
  // The inner minimum keeps the unsigned subtraction from wrapping when the cursor lies before the
  // row: cursor 2 and start 5 give 0, not a huge offset.
  std::size_t local = std::min(b.cursor - std::min(b.cursor, m.start), line.size());
  const auto font = editor_font(true);
  ui::Point at{};
  if (wrapped) {
    auto shaped = ts.wrap(line, font, {}, wrap_width);
    // If wrapping yields no shaped text, the caret stays at the start of the line.
    if (shaped) at = shaped.position_for_index(local);
  } else {
    at.x = ts.shape_line(line, font).x_for_index(local);
  }
  return {kInsetX + at.x, m.y + kInsetY + at.y};
}

// Updates the viewport, then takes one of two ways. A single line adjusts scroll_x, which the
// paint step of the same frame already uses. Multi-line content is measured and compared with the
// snapshot, and a changed size or scroll offset takes one more frame.
void layout_step(const Snapshot& s, ui::Bounds bounds, ui::Window& w) {
  Buffer& b = *s.buffer;
  ui::TextSystem& ts = w.app().text_system();
  ui::Size viewport = bounds.size();
  if (s.multiline) {
    // A multi-line canvas is as tall as its content, so the visible size comes from the scroll
    // container. Before that has bounds, the canvas's own size stands in.
    ui::Bounds sb = s.scroll.bounds();
    if (sb.width > 0) viewport.width = sb.width;
    if (sb.height > 0) viewport.height = sb.height;
  }
  bool viewport_changed = viewport != b.viewport;
  b.viewport = viewport;
  // A resize also reveals the caret, but only in the focused input. Without focus just an explicit
  // jump to a line may scroll.
  bool reveal = s.focused ? (viewport_changed || b.reveal_cursor || b.reveal_line) : b.reveal_line;

  if (!s.multiline) {
    // Without a request scroll_x stays as it is.
    if (!reveal) return;
    ByteRange line = b.line_around(b.cursor);
    auto shaped =
        ts.shape_line(std::string_view(b.text).substr(line.start, line.size()), editor_font(false));
    float x = shaped.x_for_index(b.cursor - line.start);
    // 18 is the 8 px left inset plus a 10 px gap at the right edge. With a width of 200 and x =
    // 500, scroll_x becomes 318 and the caret is painted at 8 + 500 - 318 = 190. A caret left of
    // the view becomes the new left edge.
    if (x < b.scroll_x)
      b.scroll_x = std::max(x, 0.f);
    else if (x + 18 - b.scroll_x > viewport.width)
      b.scroll_x = std::max(x + 18 - viewport.width, 0.f);
    b.reveal_cursor = b.reveal_line = false;
    return;
  }

  const bool showing_placeholder = b.text.empty();
  std::string_view displayed = showing_placeholder ? std::string_view(s.placeholder) : b.text;
  // A viewport without width gives nothing to wrap to, so such a frame measures unwrapped lines.
  const bool wrapped = s.wrap && viewport.width > 0;
  const float wrap_width = wrap_width_for(viewport.width);
  b.ensure_multiline_metrics(ts, displayed, showing_placeholder, wrapped, wrap_width);

  bool rerender = std::abs(b.content_size.height - s.canvas_height) > kTolerance;
  // Content that fits or wraps must have been rendered without overflow; wider content must have
  // been rendered with it and at the measured width. Any mismatch means the element was built at
  // the wrong size.
  if (b.content_size.width <= viewport.width + kTolerance || s.wrap)
    rerender = rerender || s.overflow;
  else
    rerender =
        rerender || !s.overflow || std::abs(s.content_width - b.content_size.width) > kTolerance;

  if (reveal) {
    if (viewport.height <= 0 || b.metrics.empty()) {
      // With no height or no rows there is nowhere to scroll to, so the request is dropped and
      // does not fire in a later frame.
      b.reveal_cursor = b.reveal_line = false;
    } else {
      ui::Point caret = caret_in_content(ts, b, wrapped, wrap_width);
      ui::Point offset = s.scroll.offset();
      ui::Point next = offset;
      // A jump puts the row a third of the way down: a row top of 10982 in a 300 px viewport gives
      // an offset of -10882. Ordinary moves scroll just far enough to show the whole row: with 22
      // px rows, a top of 444 in 140 px gives 140 - 466 = -326.
      if (b.reveal_line)
        next.y = -std::max(caret.y - viewport.height / 3, 0.f);
      else if (caret.y + offset.y < 0)
        next.y = -std::max(caret.y, 0.f);
      else if (caret.y + kRowHeight + offset.y > viewport.height)
        next.y = std::min(viewport.height - (caret.y + kRowHeight), 0.f);
      // Wrapped text has no sideways offset. Otherwise the inset is subtracted on the left, so
      // column 0 scrolls back to exactly 0, and 16 px are kept free on the right: a caret at 2408
      // in a 300 px viewport gives -2124.
      if (s.wrap)
        next.x = 0;
      else if ((caret.x - kInsetX) + offset.x < 0)
        next.x = std::min(-(caret.x - kInsetX), 0.f);
      else if (caret.x + 16 + offset.x > viewport.width)
        next.x = std::min(viewport.width - (caret.x + 16), 0.f);
      // Cleared once served; otherwise each later frame would pull the view back to the caret
      // while the user scrolls elsewhere.
      b.reveal_cursor = b.reveal_line = false;
      if (next != offset) {
        s.scroll.set_offset(next);
        repaint(s, w);
        // The frame asked for here also renders at the new size, so the size check below has
        // nothing to add.
        return;
      }
    }
  }
  if (rerender) repaint(s, w);
}

ui::Rgba colour_rgb(std::uint32_t c) { return ui::rgb(c); }

// Paints back to front: selection, text, then caret. The one line it records keeps the scrolled
// origin, so places looked up from it match what is on screen.
void paint_single_line(const Snapshot& s, ui::Bounds bounds, ui::PaintContext& pc,
                       ui::TextSystem& ts, const theme::Palette& p, bool focused) {
  Buffer& b = *s.buffer;
  const bool empty = b.text.empty();
  std::string_view displayed = empty ? std::string_view(s.placeholder) : b.text;
  auto shaped = ts.shape_line(displayed, editor_font(false));
  // Scrolling is done by shifting the origin left, and the element cuts off what falls outside.
  ui::Point origin{bounds.x + kInsetX - b.scroll_x, bounds.y + kInsetY};
  ByteRange sel = b.selection();
  if (sel.size() > 0) {
    float x1 = shaped.x_for_index(std::min(sel.start, displayed.size()));
    float x2 = shaped.x_for_index(std::min(sel.end, displayed.size()));
    pc.quad({origin.x + x1, origin.y, std::max(x2 - x1, 1.f), kRowHeight},
            ui::rgba(p.selected_fill));
  }
  pc.text(shaped, origin, colour_rgb(empty ? p.text_muted : p.text_primary));
  // The caret is drawn only for an empty selection. With empty text its offset is cut to 0, so it
  // stands before the placeholder.
  if (sel.size() == 0 && focused) {
    float x = shaped.x_for_index(std::min(b.cursor, displayed.size()));
    pc.quad({origin.x + x, origin.y, kCaretWidth, kCaretHeight}, colour_rgb(p.accent));
  }
  b.lines.clear();
  // Records the displayed text's range, which is the placeholder's while the input is empty.
  b.lines.push_back({shaped, false, 0, displayed.size(), origin, kRowHeight});
}

// Shapes and paints only the lines that reach into the visible clip, so the cost follows the
// viewport and not the length of the document. Wrapping is decided from the buffer's viewport
// exactly as in the layout step, which keeps the painted rows on the measured ones.
void paint_multi_line(const Snapshot& s, ui::Bounds bounds, ui::PaintContext& pc,
                      ui::TextSystem& ts, const theme::Palette& p, bool focused) {
  Buffer& b = *s.buffer;
  const bool empty = b.text.empty();
  std::string_view displayed = empty ? std::string_view(s.placeholder) : b.text;
  const auto font = editor_font(true);
  const bool wrapped = s.wrap && b.viewport.width > 0;
  const float wrap_width = wrap_width_for(b.viewport.width);
  const ui::Bounds clip = pc.visible_clip();
  const float origin_x = bounds.x + kInsetX;
  const ByteRange sel = b.selection();
  const ui::Rgba text_colour = colour_rgb(empty ? p.text_muted : p.text_primary);
  const ui::Rgba fill = ui::rgba(p.selected_fill);
  std::vector<LaidOutLine> painted;

  // Metric lines are sorted by y: find the first one reaching into the clip.
  auto first = std::partition_point(b.metrics.begin(), b.metrics.end(), [&](const LineMetric& m) {
    return bounds.y + m.y + kInsetY + m.height < clip.y;
  });
  for (auto it = first; it != b.metrics.end(); ++it) {
    const LineMetric& m = *it;
    const float top = bounds.y + m.y + kInsetY;
    // Rows are in order of y, so once one starts below the clip the rest do too.
    if (top > clip.bottom()) break;
    if (m.end > displayed.size()) break;  // metrics of another text: the next frame remeasures
    std::string_view line = displayed.substr(m.start, m.end - m.start);
    ui::ShapedText shaped;
    bool line_wrapped = false;
    // Empty lines, and lines for which wrapping gives nothing, fall back to one unwrapped row.
    if (wrapped && !line.empty()) {
      shaped = ts.wrap(line, font, {}, wrap_width);
      line_wrapped = bool(shaped);
    }
    if (!line_wrapped) shaped = ts.shape_line(line, font);
    const std::size_t len = line.size();

    // Touching at an edge passes this test on purpose, so that empty lines get through; the checks
    // below drop parts with no width.
    if (sel.size() > 0 && !empty && sel.start <= m.end && sel.end >= m.start) {
      // Turns the selection into offsets within the line, cut to its length. For a line at 10 to
      // 20 and a selection from 15 to 40, ls is 5 and le is 10. Both subtractions are guarded
      // against going below zero.
      std::size_t ls = std::min(len, sel.start > m.start ? sel.start - m.start : 0);
      std::size_t le = std::min(len, sel.end - std::min(sel.end, m.start));
      if (!line_wrapped) {
        // An empty line counts when the selection runs on past it, and then gets the 4 px minimum
        // below. A selection that ends on the empty line draws nothing there.
        bool empty_inside = len == 0 && sel.start <= m.start && sel.end > m.start;
        if (ls < le || empty_inside) {
          float x1 = shaped.x_for_index(ls), x2 = shaped.x_for_index(le);
          pc.quad({origin_x + x1, top, std::max(x2 - x1, 4.f), kRowHeight}, fill);
        }
      } else {
        // The line shaped without wrapping gives distances along the text, so a row's part is
        // placed by its distance from the row's first byte.
        auto flat = ts.shape_line(line, font);
        auto rows = wrapped_subline_ranges(shaped);
        for (std::size_t k = 0; k < rows.size(); ++k) {
          auto [a, e_row] = rows[k];
          if (!(le >= a && ls <= e_row)) continue;
          std::size_t s0 = std::max(a, ls), e0 = std::min(e_row, le);
          // With rows 0 to 10 and 10 to 20 and a selection from 5 to 10, the second row is touched
          // only at its first byte and is skipped. A selection from 5 to 15 fills both, and the
          // first row gets 4 px more because the selection runs on.
          if (le <= e_row && s0 == e0) continue;
          float extra = le > e_row ? 4 : 0;
          float xs = flat.x_for_index(s0) - flat.x_for_index(a);
          float w = flat.x_for_index(e0) - flat.x_for_index(s0) + extra;
          pc.quad({origin_x + xs, top + kRowHeight * float(k), std::max(w, 1.f), kRowHeight}, fill);
        }
      }
    }
    // Drawn after the fill so that the glyphs lie on top of it.
    pc.text(shaped, {origin_x, top}, text_colour);
    // Both ends are included without drawing two carets, since a line feed lies between one line's
    // end and the next line's start.
    if (sel.size() == 0 && focused && m.start <= b.cursor && b.cursor <= m.end) {
      std::size_t local = std::min(b.cursor - m.start, len);
      ui::Point at =
          line_wrapped ? shaped.position_for_index(local) : ui::Point{shaped.x_for_index(local), 0};
      pc.quad({origin_x + at.x, top + at.y, kCaretWidth, kCaretHeight}, colour_rgb(p.accent));
    }
    painted.push_back({shaped, line_wrapped, m.start, m.end, {origin_x, top}, m.height});
  }
  // Replaces the whole record at once, so it holds the lines of this frame and none that have
  // scrolled away.
  b.lines = std::move(painted);
}

// The edit menu's entry reaches the field that holds the keyboard; find is
// left to its owner (the panel or terminal around it).
std::function<void(ui::Window&)> edit_handler(ui::WeakEntity<TextInput> weak, EditAction action) {
  return [weak, action](ui::Window& win) {
    weak.update([&](TextInput& t, TextInput::Cx& c) { t.edit_action(action, win, c); });
  };
}

}  // namespace

// Builds the element from the sizes the last layout measured and hands the canvas a snapshot of
// them. When they turn out stale, layout_step() asks for another frame and the next render picks
// up the corrected values from the buffer.
ui::Element TextInput::render(ui::Window& w, Cx& cx) {
  const theme::Palette& p = theme::palette(w.app());
  const bool focused = focus_handle.is_focused(w);
  Buffer& b = *buffer;

  Snapshot snap;
  snap.placeholder = placeholder;
  snap.buffer = buffer;
  snap.scroll = scroll;
  snap.input = cx.weak_entity();
  snap.focus = focus_handle;
  snap.multiline = multiline;
  snap.wrap = wrap;
  snap.focused = focused;
  snap.overflow = multiline && !wrap && b.content_size.width > b.viewport.width + kTolerance;
  snap.content_width = b.content_size.width;
  if (multiline && b.content_size.height > 0) {
    snap.canvas_height = b.content_size.height;
  } else if (multiline) {
    // Before the first measurement the height is estimated at one row for each logical line plus
    // 16 px, so 21 lines of 22 px give 478. Rows added by wrapping are counted once layout has
    // measured them.
    std::size_t lines = std::size_t(std::count(b.text.begin(), b.text.end(), '\n')) + 1;
    snap.canvas_height = float(lines) * kRowHeight + 16;
  } else {
    snap.canvas_height = kSingleLineCanvas;
  }

  // The listeners hold the input weakly, so the element tree does not own it.
  auto weak = cx.weak_entity();
  auto body = ui::canvas(
      [snap](ui::Bounds bounds, ui::Window& win) {
        layout_step(snap, bounds, win);
        // The handler is registered anew in each focused frame, after layout has brought the
        // buffer up to date. An input without focus registers none and so receives no composed
        // text.
        if (still_focused(snap, win))
          win.handle_input(snap.focus, input_method(snap.input), bounds);
      },
      [snap](ui::Bounds bounds, ui::PaintContext& pc, ui::Window& win) {
        const theme::Palette& pal = theme::palette(win.app());
        ui::TextSystem& ts = win.app().text_system();
        bool focus_now = still_focused(snap, win);
        if (snap.multiline)
          paint_multi_line(snap, bounds, pc, ts, pal, focus_now);
        else
          paint_single_line(snap, bounds, pc, ts, pal, focus_now);
      });
  // Wide content needs its real width, because a full-width canvas would leave the container
  // nothing to scroll sideways.
  body = snap.overflow ? std::move(body).w(ui::px(snap.content_width)) : std::move(body).w_full();
  // Without the shrink setting the flex column could squeeze the canvas down to the viewport, and
  // the content would not scroll.
  body = std::move(body).h(ui::px(snap.canvas_height)).flex_shrink_0();

  auto e = ui::div()
               .id(id)
               .aria_label(multiline ? std::string("文档编辑器") : placeholder)
               .w_full()
               .cursor(ui::Cursor::IBeam)
               .track_focus(focus_handle)
               .capture_key_down([weak](const ui::KeyDownEvent& ev, ui::Window& win) {
                 // The result can be ignored, as key() stops the propagation itself when it
                 // handles the press.
                 weak.update([&](TextInput& t, Cx& c) { t.key(ev, win, c); });
               })
               .on_action("tarv::Copy", edit_handler(weak, EditAction::Copy))
               .on_action("tarv::Paste", edit_handler(weak, EditAction::Paste))
               .on_action("tarv::SelectAll", edit_handler(weak, EditAction::SelectAll))
               .on_mouse_down(ui::MouseButton::Left,
                              [weak](const ui::MouseDownEvent& ev, ui::Window& win) {
                                weak.update([&](TextInput& t, Cx& c) { t.mouse_down(ev, win, c); });
                              })
               .on_mouse_move([weak](const ui::MouseMoveEvent& ev, ui::Window&) {
                 // Plain hovering must not move the caret; only a move with the left button held
                 // extends the selection.
                 if (ev.pressed_button != ui::MouseButton::Left) return;
                 weak.update([&](TextInput& t, Cx& c) { t.mouse_drag(ev, c); });
               });
  if (!plain) e = std::move(e).bg(ui::rgb(p.base_fill));
  if (multiline) {
    // The zero minimum height lets the editor become smaller than its content, which is what makes
    // it scroll instead of growing.
    e = std::move(e).h_full().min_h(ui::px(0)).flex_col().track_scroll(scroll);
    e = wrap ? std::move(e).overflow_y_scroll() : std::move(e).overflow_scroll();
  } else {
    e = std::move(e)
            .h(ui::px(kSingleLineHeight))
            .overflow_hidden()
            .rounded(6)
            .flex_col()
            .focus_ring(false);
    // A plain input leaves both its background and its border to the owner.
    if (!plain)
      e = std::move(e).border(1).border_color(focused ? ui::rgb(p.accent) : ui::rgba(p.border));
  }
  return std::move(e).child(std::move(body));
}

}  // namespace tarv::input
