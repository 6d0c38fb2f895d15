#pragma once
// One row of cells split into what the painter draws: background runs,
// glyph runs and decorations. The split is pure (tested by tables); the
// painter shapes each glyph run once per changed row and keeps the result
// in the row paint cache, keyed by the row's shared object.
//
// Box-drawing and block characters are not glyphs: they become sprite
// cells the painter draws as device-pixel rectangles. Glyph colours and
// their decorations are corrected for legibility on their cell's
// background here, so the correction is paid once per changed row.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarv/ui/text.hpp"
#include "terminal/vt.hpp"

namespace tarv::app::terminal {

struct BackgroundRun {
  std::uint16_t first = 0, count = 0;
  std::optional<vt::Rgb> color;  // none: the frame's default background shows
  bool selected = false;
  friend bool operator==(const BackgroundRun&, const BackgroundRun&) = default;
};

// A character the terminal font lacks whose fallback glyph is wider than a
// cell: drawn smaller so it stays in its cell. A line is centred in its
// cell by its own ascent and descent, which shrink with the size: the y
// shift moves the smaller line back so the glyph keeps the baseline it
// would have at the full size.
struct FallbackFit {
  float font_size = 0;
  float y_shift = 0;
  friend bool operator==(const FallbackFit&, const FallbackFit&) = default;
};

struct GlyphRun {
  std::uint16_t first = 0;             // first column
  std::string text;                    // the run's code points, one or more per cell
  std::vector<std::uint16_t> columns;  // the column of each code point
  vt::Rgb color;
  bool bold = false, italic = false, faint = false;
  bool wide = false;               // double-width characters, drawn at the wide font size
  std::optional<FallbackFit> fit;  // one fitted cell, drawn at its own size
  ui::CellText shaped;             // filled by the painter
  float baseline = 0;              // below the row's top; filled by the painter
};

// A box-drawing or block character, drawn by the sprite painter in the
// cell's own colour (a sprite is a shape, not text to read).
struct SpriteCell {
  std::uint16_t col = 0;
  char32_t code_point = 0;
  vt::Rgb color;
  bool faint = false;
  friend bool operator==(const SpriteCell&, const SpriteCell&) = default;
};

// Underline styles as the emulator numbers them.
enum class UnderlineStyle : unsigned char {
  Single = 0,
  Double = 1,
  Curly = 2,
  Dotted = 3,
  Dashed = 4
};

struct Decoration {
  enum class Kind : unsigned char { Underline, Strikethrough, Overline } kind = Kind::Underline;
  std::uint16_t first = 0, count = 0;
  vt::Rgb color;
  UnderlineStyle style = UnderlineStyle::Single;
  friend bool operator==(const Decoration&, const Decoration&) = default;
};

struct RowPaint {
  std::vector<BackgroundRun> backgrounds;
  std::vector<GlyphRun> glyphs;
  std::vector<SpriteCell> sprites;
  std::vector<Decoration> decorations;
};

// Splits one row. Cells whose background equals `default_bg` and are not
// selected leave the frame's background showing.
RowPaint split_row(const std::vector<vt::Cell>& cells, vt::Rgb default_bg);

// Gives each narrow cell whose text `fit_of` fits a glyph run of its own
// with that fit; ASCII cells are never asked about.
void fit_fallbacks(RowPaint& row,
                   const std::function<std::optional<FallbackFit>(std::string_view)>& fit_of);

// Prepared rows of the last frame, keyed by the row's shared object; the
// key of the whole cache is everything that changes how a row is shaped.
struct RowPaintCache {
  // Rows are shaped at absolute x positions, so the grid's origin is part
  // of the key as well.
  struct Key {
    std::string family;
    float font_size = 0, cell_width = 0, cell_height = 0, glyph_offset = 0, origin_x = 0, scale = 0;
    vt::Rgb selection;
    float selection_alpha = 0;
    int weight = 0;
    vt::Rgb background;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<Key> key;
  std::unordered_map<const void*, std::pair<vt::Row, RowPaint>> rows;
  // Fallback fits by cell text; bounded, since a program may print many
  // distinct rare characters.
  static constexpr std::size_t fits_limit = 512;
  std::unordered_map<std::string, std::optional<FallbackFit>> fits;
  void clear() {
    key.reset();
    rows.clear();
    fits.clear();
  }
};

// Prepared rows by their cells, beyond the rows of the last paint: a
// redraw or a scroll hands out new row objects holding cells already
// prepared, and shaping is the costly part of preparing a row. Holds the
// most recently prepared rows, a few screens' worth: a wall of small
// printing panes keeps what each shows, not hundreds of rows apiece.
struct ShapedRows {
  // Prepared rows kept per row of the screen.
  static constexpr std::size_t screens = 3;
  std::optional<RowPaintCache::Key> key;
  std::unordered_map<std::uint64_t, std::pair<vt::Row, RowPaint>> by_cells;
  std::deque<std::uint64_t> order;  // oldest first
  // Starts a paint; a new key drops everything.
  void use_key(const RowPaintCache::Key& k);
  // A row prepared earlier with exactly these cells.
  const RowPaint* find(const std::vector<vt::Cell>& cells, std::uint64_t hash) const;
  // Keeps a prepared row; the oldest go once more than `rows` (the
  // screen's) x `screens` are kept.
  void keep(const vt::Row& row, std::uint64_t hash, const RowPaint& paint, std::size_t rows);
};

std::uint64_t cells_hash(const std::vector<vt::Cell>& cells);

}  // namespace tarv::app::terminal
