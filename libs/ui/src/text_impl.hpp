#pragma once
// Shaped text internals shared by the text system and the painter.

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/text.hpp"

namespace tarv::ui {

struct ShapedTextImpl {
  std::unique_ptr<QTextLayout> layout;
  std::string source;                    // the text shaped, to confirm cache hits
  std::size_t len = 0;                   // UTF-8 bytes
  std::vector<int> u8_to_u16;            // len + 1 entries
  std::vector<std::uint32_t> u16_to_u8;  // utf16 length + 1 entries
  float line_height = 0;
  float baseline_shift = 0;  // centres the font's line box in line_height
  float first_baseline = 0;  // below the text's top
  Size size;
  // Glyphs grouped by colour, built on first paint.
  struct Piece {
    QGlyphRun run;
    std::optional<Rgba> color;
  };
  struct Decoration {
    Bounds rect;
    std::optional<Rgba> color;
    bool wavy = false;
  };
  // Decorated runs are drawn by the layout itself, with coloured formats.
  bool draw_whole = false;
  mutable bool pieces_built = false;
  mutable std::vector<Piece> pieces;
  std::vector<Decoration> decorations;  // underline, strike, backgrounds
  std::vector<std::pair<Bounds, Rgba>> backgrounds;
  // Strike lines of their own colour over a u16 range, drawn after the
  // glyphs (Qt's own strike line takes the text's colour); `rise` is the
  // line's height above the baseline.
  struct Strike {
    int start = 0, length = 0;
    Rgba color;
    float rise = 0;
  };
  std::vector<Strike> strikes;
  std::vector<std::pair<int, int>> colored_ranges;  // u16 start, length
  std::vector<std::optional<Rgba>> range_colors;

  void build_pieces() const;
};

struct CellTextImpl {
  std::vector<QGlyphRun> runs;                          // consecutive glyphs of one font
  std::vector<std::string> families;                    // each run's font family
  std::vector<std::pair<std::uint32_t, float>> glyphs;  // run and x of each glyph
};

}  // namespace tarv::ui
