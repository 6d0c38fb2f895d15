#pragma once
// A copy of what the viewport shows, for drawing without the terminal:
// rows of cells with their styles and text, the cursor and the colours.
// An update copies only rows that changed (by content, by place or by
// selection) and marks them dirty until the drawer cleans the state.
// While a program holds synchronized output (mode 2026) the copy keeps the
// screen as it was when the hold began.

#include <cstdint>
#include <utility>
#include <vector>

#include "tarv/vt/color.hpp"
#include "tarv/vt/terminal.hpp"
#include "viewer_state.hpp"

namespace tarv::vt {

struct RenderCell {
  Cell raw;
  Style style;                // resolved for the cell (background-only cells included)
  std::uint32_t text_at = 0;  // first code point in the row's text
  std::uint16_t text_len = 0;
};

struct RenderRow {
  bool present = false;  // overscan rows beyond the kept rows are absent
  bool dirty = true;
  std::int32_t y = 0;  // viewport row (negative above the viewport)
  std::pair<std::uint64_t, std::uint64_t> identity{};
  std::uint16_t flags = 0;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> selection;
  std::vector<RenderCell> cells;
  std::vector<char32_t> text;
};

struct RenderCursor {
  bool in_viewport = false;
  std::uint16_t x = 0, y = 0;
  bool wide_tail = false;
  bool visible = true;
  bool blinking = false;
  CursorShape shape = CursorShape::Block;
};

struct RenderColors {
  Rgb background{0, 0, 0};
  Rgb foreground{255, 255, 255};
  std::optional<Rgb> cursor;
  PaletteColors palette{};
  friend bool operator==(const RenderColors&, const RenderColors&) = default;
};

enum class RenderDirty : std::uint8_t { Clean = 0, Partial = 1, Full = 2 };

class RenderState {
 public:
  void set_overscan(std::uint16_t above, std::uint16_t below) {
    above_ = above;
    below_ = below;
    forced_full_ = true;
  }
  // Brings the copy up to date; consumes the terminal's row dirty marks.
  void update(Terminal& t, ViewerState& viewer);
  void clean();

  RenderDirty dirty() const { return dirty_; }
  std::uint16_t cols() const { return cols_; }
  std::uint16_t rows() const { return rows_; }
  const std::vector<RenderRow>& all_rows() const { return rows_list_; }
  const RenderCursor& cursor() const { return cursor_; }
  const RenderColors& colors() const { return colors_; }

  // The colour a style colour stands for; none for the default.
  std::optional<Rgb> resolve(const Color& c) const {
    switch (c.kind) {
      case ColorKind::Palette: return colors_.palette[c.r];
      case ColorKind::Rgb: return Rgb{c.r, c.g, c.b};
      default: return std::nullopt;
    }
  }

 private:
  void copy_row(const Screen& s, RowRef r, RenderRow& out);

  std::uint16_t above_ = 0, below_ = 0;
  std::uint16_t cols_ = 0, rows_ = 0;
  ScreenKey screen_ = ScreenKey::Primary;
  bool forced_full_ = true;
  bool has_picture_ = false;
  std::uint64_t hold_pictured_ = 0;  // the hold whose picture is kept
  RenderDirty dirty_ = RenderDirty::Full;
  std::vector<RenderRow> rows_list_;
  std::vector<Cell> packed_row_;  // a scrollback row read without unpacking its page
  RenderCursor cursor_;
  RenderColors colors_;
};

}  // namespace tarv::vt
