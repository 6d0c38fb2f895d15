// Underline pieces in each style over a run of cells: where the lines,
// dots, dashes and the wave lie, on device pixels and inside the cell.

#include "terminal/underline_shape.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarv::app::terminal {
namespace {

using Q = UnderlineQuad;

// A curly line is expected as wavy_top with no quads, the other styles as quads with no wavy_top.
struct Case {
  const char* name;
  UnderlineStyle style;
  int cells;
  UnderlineGeometry geometry;
  std::vector<Q> quads;
  std::optional<float> wavy_top = std::nullopt;
};

// n counts the dots of the whole run, not of one cell: two cells 8 wide with a period of 2 take 8
// dots.
std::vector<Q> dots(int n, float period, float first_x, float top, float size) {
  std::vector<Q> out;
  for (int i = 0; i < n; ++i) out.push_back({first_x + float(i) * period, top, size, size, true});
  return out;
}

TEST(UnderlineShape, EachStyleLaysItsPiecesOverTheCells) {
  // 8 × 17 cells, underline top 14, one pixel thick.
  const UnderlineGeometry plain{8, 17, 14, 1, 1};
  // A double line is three thicknesses high with its gap. In the cell 10 high it starts at 10 - 3
  // = 7; in the cell 4 high with thickness 2 that would be 4 - 6 = -2, which is raised to 0. The
  // narrow-cell dots are 3 wide around centres 1, 3 and 5, so their left edges -0.5, 1.5 and 3.5
  // snap to -1, 2 and 4, and the first hangs over the run's left edge. A dash is half a cell wide,
  // to the nearest pixel: 4 for a cell of 8, and 3.5 becomes 4 for a cell of 7.
  const Case cases[] = {
      {"a single line spans the run", UnderlineStyle::Single, 3, plain, {{0, 14, 24, 1}}},
      {"a double line starts a line above the underline",
       UnderlineStyle::Double,
       3,
       plain,
       {{0, 13, 24, 1}, {0, 15, 24, 1}}},
      {"a double line in a short cell rises to stay inside it",
       UnderlineStyle::Double,
       1,
       {8, 10, 9, 1, 1},
       {{0, 7, 8, 1}, {0, 9, 8, 1}}},
      {"a double line never starts above the cell",
       UnderlineStyle::Double,
       1,
       {8, 4, 3, 2, 1},
       {{0, 0, 8, 2}, {0, 4, 8, 2}}},
      {"a curly line is a wave a line above the underline",
       UnderlineStyle::Curly,
       2,
       plain,
       {},
       13.0f},
      {"a curly line in a short cell rises to stay inside it",
       UnderlineStyle::Curly,
       2,
       {8, 10, 9, 1, 1},
       {},
       7.0f},
      {"dots: four round dots per cell, evenly spread", UnderlineStyle::Dotted, 2, plain,
       dots(8, 2, 1, 14, 1)},
      {"dots on narrow cells: still one per cell",
       UnderlineStyle::Dotted,
       3,
       {2, 17, 14, 2, 1},
       {{-1, 14, 3, 3, true}, {2, 14, 3, 3, true}, {4, 14, 3, 3, true}}},
      {"dots at scale 2 snap to half pixels",
       UnderlineStyle::Dotted,
       1,
       {8, 17, 14, 0.5f, 2},
       dots(8, 1, 0.5f, 14, 0.5f)},
      {"dashes: one centred in each cell",
       UnderlineStyle::Dashed,
       3,
       plain,
       {{2, 14, 4, 1}, {10, 14, 4, 1}, {18, 14, 4, 1}}},
      {"dashes on odd cells snap to whole pixels",
       UnderlineStyle::Dashed,
       2,
       {7, 17, 14, 1, 1},
       {{2, 14, 4, 1}, {9, 14, 4, 1}}},
      {"a dash is never thinner than a device pixel",
       UnderlineStyle::Dashed,
       1,
       {1, 17, 14, 1, 1},
       {{0, 14, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UnderlineShape shape = underline_shape(c.style, c.cells, c.geometry);
    // Positions are compared exactly, so a change in how halves are rounded shows up here.
    EXPECT_EQ(shape.quads, c.quads);
    EXPECT_EQ(shape.wavy_top, c.wavy_top);
  }
}

}  // namespace
}  // namespace tarv::app::terminal
