// Rows prepared (split and shaped) and painted before are found again by
// their cells, and only while everything that shapes them stays the same:
// a changed cell, font, size, weight, scale or origin prepares the row anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "terminal/row_layers.hpp"
#include "terminal/row_paint.hpp"

namespace tarv::app::terminal {
namespace {

// Makes one cell per byte, so the text has to be ASCII. Every call returns a new row object, which
// lets equal text stand for a row that was redrawn.
vt::Row row_of(const std::string& text, vt::Rgb fg = {200, 200, 200}) {
  std::vector<vt::Cell> cells;
  for (char c : text) {
    vt::Cell cell;
    cell.text = std::string(1, c);
    cell.fg = fg;
    cells.push_back(cell);
  }
  return std::make_shared<const std::vector<vt::Cell>>(std::move(cells));
}

// The common starting point: cases copy it and change one field, so a lost row can be blamed on
// that field.
RowPaintCache::Key base_key() {
  return {.family = "DejaVu Sans Mono",
          .font_size = 13,
          .cell_width = 8,
          .cell_height = 17,
          .glyph_offset = 0.5f,
          .origin_x = 18,
          .scale = 1,
          .selection = {10, 100, 200},
          .selection_alpha = 0.24f,
          .weight = 400,
          .background = {20, 20, 20}};
}

// The background matches the one in base_key(), as rows are split against the same colour the
// cache is keyed by.
RowPaint prepared(const vt::Row& row) { return split_row(*row, {20, 20, 20}); }

TEST(ShapedRows, ARowIsFoundByItsCellsOnlyWhileTheyAreTheSame) {
  ShapedRows shaped;
  shaped.use_key(base_key());
  const vt::Row kept = row_of("hello");
  // The hash is worked out by the caller and passed in next to the row. The last argument is the
  // number of rows on the screen, which sets how many prepared rows are kept.
  shaped.keep(kept, cells_hash(*kept), prepared(kept), 24);

  // The same cells in a new row object (a redraw, a scroll) are found.
  const vt::Row again = row_of("hello");
  ASSERT_NE(shaped.find(*again, cells_hash(*again)), nullptr);
  EXPECT_EQ(shaped.find(*again, cells_hash(*again))->glyphs.front().text, "hello");

  struct Case {
    const char* name;
    vt::Row row;
  };
  vt::Row bold = row_of("hello");
  {
    // Rows are shared and constant, so the cells are copied, changed and wrapped in a new row.
    auto cells = *bold;
    cells[1].bold = true;
    bold = std::make_shared<const std::vector<vt::Cell>>(std::move(cells));
  }
  const Case changed[] = {
      {"another character", row_of("hellO")},
      {"another colour", row_of("hello", {255, 0, 0})},
      {"a bold cell", bold},
      {"a longer row", row_of("hello ")},
  };
  // The hash narrows the search, but the cells themselves decide. Looking up a changed row under
  // the kept row's hash imitates a collision, which would otherwise paint the wrong text.
  for (const Case& c : changed) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shaped.find(*c.row, cells_hash(*c.row)), nullptr);
    // Even when its hash collides with the kept row's.
    EXPECT_EQ(shaped.find(*c.row, cells_hash(*kept)), nullptr);
  }
}

TEST(ShapedRows, KeepsAFewScreensOfRowsAndDropsTheOldestFirst) {
  struct Case {
    const char* name;
    std::size_t screen_rows;
  };
  const Case cases[] = {{"a small pane", 4}, {"a tall pane", 60}, {"no rows yet", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapedRows shaped;
    shaped.use_key(base_key());
    // The limit is a number of screens times the rows of one. A pane without rows counts as having
    // one, so the cache still holds ShapedRows::screens rows and doesn't shrink to nothing.
    const std::size_t kept = std::max<std::size_t>(c.screen_rows, 1) * ShapedRows::screens;
    std::vector<vt::Row> rows;
    // Five rows more than the limit go in, so exactly rows 0 to 4 must have been pushed out.
    for (std::size_t i = 0; i < kept + 5; ++i) {
      rows.push_back(row_of("row " + std::to_string(i)));
      shaped.keep(rows.back(), cells_hash(*rows.back()), prepared(rows.back()), c.screen_rows);
    }
    EXPECT_EQ(shaped.by_cells.size(), kept);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool found = shaped.find(*rows[i], cells_hash(*rows[i])) != nullptr;
      EXPECT_EQ(found, i >= 5) << "row " << i;
    }
  }
}

TEST(ShapedRows, AChangedFontGeometrySelectionOrBackgroundDropsEveryPreparedRow) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas capture nothing and work on the key
    // they are given.
    void (*change)(RowPaintCache::Key&);
  };
  const Case cases[] = {
      {"font family", [](RowPaintCache::Key& k) { k.family = "Noto Sans Mono"; }},
      {"font size", [](RowPaintCache::Key& k) { k.font_size = 14; }},
      {"cell width", [](RowPaintCache::Key& k) { k.cell_width = 8.5f; }},
      {"cell height", [](RowPaintCache::Key& k) { k.cell_height = 18; }},
      {"glyph offset", [](RowPaintCache::Key& k) { k.glyph_offset = 1; }},
      {"origin", [](RowPaintCache::Key& k) { k.origin_x = 19; }},
      {"selection colour (another scheme)",
       [](RowPaintCache::Key& k) {
         k.selection = {60, 140, 255};
       }},
      {"selection alpha", [](RowPaintCache::Key& k) { k.selection_alpha = 0.38f; }},
      {"display scale", [](RowPaintCache::Key& k) { k.scale = 2; }},
      {"font weight", [](RowPaintCache::Key& k) { k.weight = 500; }},
      {"background",
       [](RowPaintCache::Key& k) {
         k.background = {255, 255, 255};
       }},
  };
  const vt::Row row = row_of("hello");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapedRows shaped;
    shaped.use_key(base_key());
    shaped.keep(row, cells_hash(*row), prepared(row), 24);
    shaped.use_key(base_key());  // the same key keeps them
    // Without this check a use_key() that drops the rows on every call would pass the test too.
    ASSERT_NE(shaped.find(*row, cells_hash(*row)), nullptr);
    RowPaintCache::Key k = base_key();
    c.change(k);
    // Setting a different key empties the cache by itself; no row has to be kept or looked up
    // first.
    shaped.use_key(k);
    EXPECT_EQ(shaped.find(*row, cells_hash(*row)), nullptr);

    // The painted pictures of rows follow the same key.
    RowLayers layers;
    // Both layer keys in this loop have the same values after the nested row key, so a dropped
    // picture can only come from the changed nested key.
    layers.use_key({base_key(), 18, 13, 15, 9, 1, {10, 100, 200}});
    // Asking for a slot creates the entry, even though nothing is painted into it here. That is
    // enough for find() to return it.
    layers.slot(row, cells_hash(*row), 1);
    ASSERT_NE(layers.find(*row, cells_hash(*row)), nullptr);
    layers.use_key({k, 18, 13, 15, 9, 1, {10, 100, 200}});
    EXPECT_EQ(layers.find(*row, cells_hash(*row)), nullptr);
  }
}

TEST(ShapedRows, PicturesOfRowsAreDroppedWhenTheLineMetricsChange) {
  const vt::Row row = row_of("hello");
  const RowLayers::Key base{base_key(), 18, 13, 15, 9, 1, {10, 100, 200}};
  // Pointers to members let one loop go through the line metrics, which the row key inside doesn't
  // contain. A new metric that affects the painted picture belongs in this list as well.
  float RowLayers::Key::*const metrics[] = {
      &RowLayers::Key::cell_height, &RowLayers::Key::baseline, &RowLayers::Key::underline_top,
      &RowLayers::Key::strikethrough_top, &RowLayers::Key::line_thickness};
  for (auto field : metrics) {
    RowLayers layers;
    layers.use_key(base);
    layers.slot(row, cells_hash(*row), 1);
    RowLayers::Key k = base;
    // Adds 1 to a single metric of a fresh copy, for example the baseline from 13 to 14, so the
    // changes don't add up over the loop.
    k.*field += 1;
    layers.use_key(k);
    EXPECT_EQ(layers.find(*row, cells_hash(*row)), nullptr);
  }
}

TEST(ShapedRows, PicturesKeptOnceOutputStopsAreTheNewest) {
  RowLayers layers;
  layers.use_key({base_key(), 18, 13, 15, 9, 1, {10, 100, 200}});
  std::vector<vt::Row> rows;
  for (int i = 0; i < 12; ++i) {
    rows.push_back(row_of("line " + std::to_string(i)));
    layers.slot(rows.back(), cells_hash(*rows.back()), 4);
  }
  // Of the rows 0 to 11, added in that order, the last four remain: 8, 9, 10 and 11.
  layers.keep_newest(4);
  for (int i = 0; i < 12; ++i) {
    const bool kept = layers.find(*rows[i], cells_hash(*rows[i])) != nullptr;
    EXPECT_EQ(kept, i >= 8) << "line " << i;
  }
  // Painting goes on as before.
  layers.slot(rows[0], cells_hash(*rows[0]), 4);
  // Row 0 was dropped above, so finding it now shows that trimming leaves the cache usable and
  // that a dropped row can be added again.
  EXPECT_NE(layers.find(*rows[0], cells_hash(*rows[0])), nullptr);
}

}  // namespace
}  // namespace tarv::app::terminal
