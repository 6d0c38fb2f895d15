#pragma once
// Painted rows by their cells: a row whose cells were painted before (the
// same screen handed out anew after a redraw, or output that scrolled the
// rows up) is drawn again from its picture instead of painting its glyphs
// one by one, which is most of a full repaint's cost. Holds the pictures of
// the most recently painted rows, a few screens' worth.

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarv/ui/paint.hpp"
#include "terminal/row_paint.hpp"

namespace tarv::app::terminal {

struct RowLayers {
  // Everything besides the cells that changes a row's picture.
  struct Key {
    RowPaintCache::Key paint;
    float cell_height = 0, baseline = 0, underline_top = 0, strikethrough_top = 0,
          line_thickness = 0;
    vt::Rgb selection;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // Pictures kept per row of the screen.
  static constexpr std::size_t screens = 3;
  std::optional<Key> key;
  std::unordered_map<std::uint64_t, std::pair<vt::Row, ui::PaintLayer>> by_cells;
  std::deque<std::uint64_t> order;  // oldest first

  // Starts a paint; a new key drops every picture.
  void use_key(const Key& k);
  // The picture of a row with exactly these cells, when one is kept.
  const ui::PaintLayer* find(const std::vector<vt::Cell>& cells, std::uint64_t hash) const;
  // The slot to paint a row's picture into; the oldest pictures go once
  // more than `rows` × `screens` are kept.
  ui::PaintLayer& slot(const vt::Row& row, std::uint64_t hash, std::size_t rows);
  // Lets all but the `n` most recently painted pictures go.
  void keep_newest(std::size_t n);
  std::size_t bytes() const;
};

}  // namespace tarv::app::terminal
