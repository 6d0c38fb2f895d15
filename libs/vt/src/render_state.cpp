// Copying the viewport into a render state.
#include "render_state.hpp"

#include <algorithm>

namespace tarv::vt {

namespace {

// Colours the terminal has not set fall back to white on black, while an unset cursor colour stays
// empty.
RenderColors colors_of(const Terminal& t) {
  RenderColors c;
  c.foreground = t.foreground().current().value_or(Rgb{255, 255, 255});
  c.background = t.background().current().value_or(Rgb{0, 0, 0});
  // Reverse video (DECSCNM) swaps the default colours of the whole screen.
  if (t.mode(Mode::ReverseVideo)) std::swap(c.foreground, c.background);
  c.cursor = t.cursor_color().current();
  c.palette = t.palette().colors();
  return c;
}

}  // namespace

void RenderState::copy_row(const Screen& s, RowRef r, RenderRow& out) {
  const std::uint16_t cols = s.cols();
  out.cells.resize(cols);
  // Clearing keeps the capacity, so a row copied again can reuse its buffer.
  out.text.clear();
  out.flags = r.row().flags;
  // A scrolled-back view reads packed rows as they are.
  const Cell* cells = r.page->read_cells(r.y, packed_row_).data();
  const StyleSet& styles = r.page->styles();
  for (std::uint16_t x = 0; x < cols; ++x) {
    const Cell c = cells[x];
    RenderCell& rc = out.cells[x];
    rc.raw = c;
    rc.style = styles.get(c.style());
    // Such a cell carries its background in itself, so it replaces the one from the style.
    if (c.kind() == ContentKind::BgPalette || c.kind() == ContentKind::BgRgb)
      rc.style.bg = c.bg_color();
    // Set for textless cells as well. With "a", then "e" plus a combining mark, then "b", the
    // offsets are 0, 1 and 3.
    rc.text_at = static_cast<std::uint32_t>(out.text.size());
    rc.text_len = 0;
    if (!c.has_text() || c.wide() == Wide::SpacerTail || c.wide() == Wide::SpacerHead) continue;
    out.text.push_back(c.codepoint());
    if (c.has_grapheme()) {
      const auto extra = r.page->grapheme(r.y, x);
      out.text.insert(out.text.end(), extra.begin(), extra.end());
    }
    // Only the length is capped; the text keeps every code point, so later offsets stay right.
    rc.text_len =
        static_cast<std::uint16_t>(std::min<std::size_t>(out.text.size() - rc.text_at, UINT16_MAX));
  }
}

void RenderState::update(Terminal& t, ViewerState& viewer) {
  // One picture per synchronized-output hold: the first update after the
  // hold began (the hook that reports the hold runs before any held output
  // is drawn) takes it; later ones keep it until the hold ends.
  if (t.mode(Mode::SynchronizedOutput) && has_picture_) {
    // Returning here leaves the dirty marks in place, so the first update after the hold still
    // finds the changed rows.
    if (hold_pictured_ == viewer.holds_begun) return;
  }
  hold_pictured_ = viewer.holds_begun;
  has_picture_ = true;

  Screen& s = t.screen();
  const std::uint64_t top = viewer.viewport.top(t);
  RenderColors colors = colors_of(t);
  // Must be compared before the members below take the new values.
  bool full = forced_full_ || s.all_dirty() || s.cols() != cols_ || s.rows() != rows_ ||
              t.active_screen() != screen_ || colors != colors_;
  forced_full_ = false;
  cols_ = s.cols();
  rows_ = s.rows();
  screen_ = t.active_screen();
  colors_ = std::move(colors);

  const PinResolver pins(s.pages());
  const auto selection = current_selection(t, viewer, pins);
  const std::size_t count = std::size_t{above_} + rows_ + below_;
  rows_list_.resize(count);
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    RenderRow& out = rows_list_[i];
    const std::int64_t y = static_cast<std::int64_t>(i) - above_;
    // Rows are counted from the oldest kept one. With two overscan rows above and top at 1, the
    // first index is -1 and the row is absent.
    const std::int64_t index = static_cast<std::int64_t>(top) + y;
    out.y = static_cast<std::int32_t>(y);
    const RowRef r = index < 0 ? RowRef{} : pins.row(static_cast<std::uint64_t>(index));
    if (!r) {
      // Dirty only on the change from present to absent, so a row that stays absent does not cause
      // redrawing.
      if (out.present) out.dirty = any = true;
      out.present = false;
      out.cells.clear();
      out.text.clear();
      continue;
    }
    const auto id = r.identity();
    const auto sel =
        selection ? selection->columns(static_cast<std::uint64_t>(index), cols_) : std::nullopt;
    // Scrolling puts a different row in this slot without marking it dirty, which the identity
    // comparison catches.
    const bool changed =
        full || !out.present || r.row().dirty() || out.identity != id || out.selection != sel;
    out.present = true;
    out.identity = id;
    out.selection = sel;
    if (changed) {
      copy_row(s, r, out);
      out.dirty = any = true;
    }
    // Cleared only after the copy; otherwise the row would be copied again on each update.
    r.row().set(row_flag::Dirty, false);
  }
  // Also resets the screen's all-dirty flag, so it must follow the tests above.
  s.clear_dirty();

  const Cursor& c = s.cursor();
  // Uses the same numbering as top: with 100 history rows and the cursor on row 5 this is 105,
  // which is viewport row 15 when top is 90.
  const std::uint64_t cursor_row = s.history_rows() + c.y;
  cursor_ = {};
  cursor_.in_viewport = cursor_row >= top && cursor_row < top + rows_;
  if (cursor_.in_viewport) {
    cursor_.x = c.x;
    cursor_.y = static_cast<std::uint16_t>(cursor_row - top);
    const RowRef cr = s.active_row(c.y);
    cursor_.wide_tail = c.x < cols_ && cr.cells()[c.x].wide() == Wide::SpacerTail;
  }
  cursor_.visible = t.mode(Mode::CursorVisible);
  cursor_.blinking = t.mode(Mode::CursorBlink);
  cursor_.shape = c.shape;

  const RenderDirty level = full  ? RenderDirty::Full
                            : any ? RenderDirty::Partial
                                  : RenderDirty::Clean;
  // Takes the higher level, so a full redraw still pending is not lowered by a later partial
  // update. This relies on the enumerators' order.
  dirty_ = std::max(dirty_, level);
}

// Meant to follow drawing: update() only ever sets row marks, so they pile up until this call.
void RenderState::clean() {
  dirty_ = RenderDirty::Clean;
  for (RenderRow& r : rows_list_) r.dirty = false;
}

}  // namespace tarv::vt
