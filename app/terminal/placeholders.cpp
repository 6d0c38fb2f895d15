/*
 * Turns the placeholder cells of a screen row into image rectangles. Each cell's marks are first
 * read into row, column and high-byte numbers, neighbouring cells are then gathered into runs, and
 * each run is fitted against the image's size to find the pixels it shows. Rectangles from
 * successive rows can finally be joined into one, which works only when the rows are handed over
 * from top to bottom.
 */
#include "terminal/placeholders.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarv::app::terminal::placeholders {

namespace {
// The protocol's row/column marks, in its published order.
constexpr std::array<char32_t, 297> marks = {
    0x0305,  0x030D,  0x030E,  0x0310,  0x0312,  0x033D,  0x033E,  0x033F,  0x0346,  0x034A,
    0x034B,  0x034C,  0x0350,  0x0351,  0x0352,  0x0357,  0x035B,  0x0363,  0x0364,  0x0365,
    0x0366,  0x0367,  0x0368,  0x0369,  0x036A,  0x036B,  0x036C,  0x036D,  0x036E,  0x036F,
    0x0483,  0x0484,  0x0485,  0x0486,  0x0487,  0x0592,  0x0593,  0x0594,  0x0595,  0x0597,
    0x0598,  0x0599,  0x059C,  0x059D,  0x059E,  0x059F,  0x05A0,  0x05A1,  0x05A8,  0x05A9,
    0x05AB,  0x05AC,  0x05AF,  0x05C4,  0x0610,  0x0611,  0x0612,  0x0613,  0x0614,  0x0615,
    0x0616,  0x0617,  0x0657,  0x0658,  0x0659,  0x065A,  0x065B,  0x065D,  0x065E,  0x06D6,
    0x06D7,  0x06D8,  0x06D9,  0x06DA,  0x06DB,  0x06DC,  0x06DF,  0x06E0,  0x06E1,  0x06E2,
    0x06E4,  0x06E7,  0x06E8,  0x06EB,  0x06EC,  0x0730,  0x0732,  0x0733,  0x0735,  0x0736,
    0x073A,  0x073D,  0x073F,  0x0740,  0x0741,  0x0743,  0x0745,  0x0747,  0x0749,  0x074A,
    0x07EB,  0x07EC,  0x07ED,  0x07EE,  0x07EF,  0x07F0,  0x07F1,  0x07F3,  0x0816,  0x0817,
    0x0818,  0x0819,  0x081B,  0x081C,  0x081D,  0x081E,  0x081F,  0x0820,  0x0821,  0x0822,
    0x0823,  0x0825,  0x0826,  0x0827,  0x0829,  0x082A,  0x082B,  0x082C,  0x082D,  0x0951,
    0x0953,  0x0954,  0x0F82,  0x0F83,  0x0F86,  0x0F87,  0x135D,  0x135E,  0x135F,  0x17DD,
    0x193A,  0x1A17,  0x1A75,  0x1A76,  0x1A77,  0x1A78,  0x1A79,  0x1A7A,  0x1A7B,  0x1A7C,
    0x1B6B,  0x1B6D,  0x1B6E,  0x1B6F,  0x1B70,  0x1B71,  0x1B72,  0x1B73,  0x1CD0,  0x1CD1,
    0x1CD2,  0x1CDA,  0x1CDB,  0x1CE0,  0x1DC0,  0x1DC1,  0x1DC3,  0x1DC4,  0x1DC5,  0x1DC6,
    0x1DC7,  0x1DC8,  0x1DC9,  0x1DCB,  0x1DCC,  0x1DD1,  0x1DD2,  0x1DD3,  0x1DD4,  0x1DD5,
    0x1DD6,  0x1DD7,  0x1DD8,  0x1DD9,  0x1DDA,  0x1DDB,  0x1DDC,  0x1DDD,  0x1DDE,  0x1DDF,
    0x1DE0,  0x1DE1,  0x1DE2,  0x1DE3,  0x1DE4,  0x1DE5,  0x1DE6,  0x1DFE,  0x20D0,  0x20D1,
    0x20D4,  0x20D5,  0x20D6,  0x20D7,  0x20DB,  0x20DC,  0x20E1,  0x20E7,  0x20E9,  0x20F0,
    0x2CEF,  0x2CF0,  0x2CF1,  0x2DE0,  0x2DE1,  0x2DE2,  0x2DE3,  0x2DE4,  0x2DE5,  0x2DE6,
    0x2DE7,  0x2DE8,  0x2DE9,  0x2DEA,  0x2DEB,  0x2DEC,  0x2DED,  0x2DEE,  0x2DEF,  0x2DF0,
    0x2DF1,  0x2DF2,  0x2DF3,  0x2DF4,  0x2DF5,  0x2DF6,  0x2DF7,  0x2DF8,  0x2DF9,  0x2DFA,
    0x2DFB,  0x2DFC,  0x2DFD,  0x2DFE,  0x2DFF,  0xA66F,  0xA67C,  0xA67D,  0xA6F0,  0xA6F1,
    0xA8E0,  0xA8E1,  0xA8E2,  0xA8E3,  0xA8E4,  0xA8E5,  0xA8E6,  0xA8E7,  0xA8E8,  0xA8E9,
    0xA8EA,  0xA8EB,  0xA8EC,  0xA8ED,  0xA8EE,  0xA8EF,  0xA8F0,  0xA8F1,  0xAAB0,  0xAAB2,
    0xAAB3,  0xAAB7,  0xAAB8,  0xAABE,  0xAABF,  0xAAC1,  0xFE20,  0xFE21,  0xFE22,  0xFE23,
    0xFE24,  0xFE25,  0xFE26,  0x10A0F, 0x10A38, 0x1D185, 0x1D186, 0x1D187, 0x1D188, 0x1D189,
    0x1D1AA, 0x1D1AB, 0x1D1AC, 0x1D1AD, 0x1D242, 0x1D243, 0x1D244,
};
}  // namespace

// The position itself is the number the mark stands for: 0x0305 gives 0, 0x030D gives 1.
// Reordering the table or inserting into it would change every later number and could break the
// search.
std::optional<std::uint32_t> diacritic_index(char32_t cp) {
  // The list is sorted: a binary search finds the position.
  const auto it = std::lower_bound(marks.begin(), marks.end(), cp);
  if (it == marks.end() || *it != cp) return std::nullopt;
  return static_cast<std::uint32_t>(it - marks.begin());
}

// Marks count by position: row, then column, then high byte. One that is not in the table leaves
// its field empty instead of rejecting the cell, and `runs` then treats it like a missing mark.
std::optional<VirtualCell> virtual_cell(const std::vector<char32_t>& cps, std::uint32_t image_low,
                                        std::uint32_t placement, std::uint16_t x, std::uint16_t y) {
  if (cps.empty() || cps[0] != placeholder) return std::nullopt;
  VirtualCell c;
  c.image_low = image_low & 0xFFFFFF;
  c.placement = placement;
  c.x = x;
  c.y = y;
  if (cps.size() > 1) c.row = diacritic_index(cps[1]);
  if (cps.size() > 2) c.col = diacritic_index(cps[2]);
  if (cps.size() > 3)
    if (auto high = diacritic_index(cps[3]); high && *high < 256)
      c.high = static_cast<std::uint8_t>(*high);
  return c;
}

// Cells may leave out marks and take them from the run on their left. A cell marked row 2, column
// 0 followed by two unmarked cells of the same ids gives one run with row 2, first column 0 and
// length 3.
std::vector<Run> runs(const std::vector<std::optional<VirtualCell>>& cells) {
  std::vector<Run> out;
  std::optional<Run> current;
  auto end = [&] {
    if (current) out.push_back(*current);
    current.reset();
  };
  for (const auto& cell : cells) {
    // A gap closes the run, so an unmarked cell after it has nothing to inherit and starts again
    // at row 0, column 0.
    if (!cell) {
      end();
      continue;
    }
    const VirtualCell& c = *cell;
    // A mark that is present must agree with the run: the column has to be exactly the next one. A
    // high byte on a cell also breaks a run that began without one.
    const bool continues = current && c.image_low == current->image_low &&
                           c.placement == current->placement &&
                           (!c.row || *c.row == current->row) &&
                           (!c.col || *c.col == current->first_col + current->len) &&
                           (!c.high || (current->high && *c.high == *current->high));
    if (continues) {
      ++current->len;
      continue;
    }
    end();
    current =
        Run{c.high, c.image_low, c.placement, c.row.value_or(0), c.col.value_or(0), 1, c.x, c.y};
  }
  end();
  return out;
}

// Scales the image to fit the placement's box, centred with its proportions kept, then cuts out
// the run's share. For a 100x50 image, 10x20 cells and no given size, the box is 10 columns by 3
// rows, or 100x60 pixels; the scale is 1 and `oy` is 5. A run at row 0, column 2, length 3 covers
// x 20 to 50 and y 5 to 20: a 30x15 rectangle taken from source x 20, y 0.
std::optional<vt::ImagePlacement> geometry(const Run& run, const VirtualPlacement& vp,
                                           std::uint32_t w, std::uint32_t h, std::uint32_t cw,
                                           std::uint32_t ch, std::uint64_t stamp) {
  if (w == 0 || h == 0 || cw == 0 || ch == 0) return std::nullopt;
  // Rounded up, so a partly filled last cell still counts: height 50 with 20-pixel cells gives 3
  // rows.
  const std::uint32_t cols = vp.cols ? vp.cols : (w + cw - 1) / cw;
  const std::uint32_t rows = vp.rows ? vp.rows : (h + ch - 1) / ch;
  if (run.first_col >= cols || run.row >= rows) return std::nullopt;
  const double box_w = double(cols) * cw, box_h = double(rows) * ch;
  const double s = std::min(box_w / w, box_h / h);
  const double dw = w * s, dh = h * s;
  const double ox = (box_w - dw) / 2, oy = (box_h - dh) / 2;
  const std::uint32_t c0 = run.first_col, c1 = std::min(run.first_col + run.len, cols);
  const double x0 = std::max(double(c0) * cw, ox), x1 = std::min(double(c1) * cw, ox + dw);
  const double y0 = std::max(double(run.row) * ch, oy),
               y1 = std::min(double(run.row) * ch + ch, oy + dh);
  // The run lies wholly in the empty margin beside or above the centred image.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  // Each edge is truncated before subtracting, so neighbouring runs that share an edge meet on the
  // same pixel without a gap or overlap.
  const auto px_w = static_cast<std::uint32_t>(std::trunc(x1) - std::trunc(x0));
  const auto px_h = static_cast<std::uint32_t>(std::trunc(y1) - std::trunc(y0));
  if (px_w == 0 || px_h == 0) return std::nullopt;
  auto source = [s](double from, double to, double offset, std::uint32_t size) {
    // The start is held to the last source pixel and the end to at least one past the start. A
    // strongly enlarged image, where a cell spans less than one source pixel, still gets a
    // non-empty source.
    const auto start =
        std::min(static_cast<std::uint32_t>(std::trunc((from - offset) / s)), size - 1);
    const auto stop = static_cast<std::uint32_t>(std::trunc((to - offset) / s));
    const std::uint32_t end = stop > start ? std::min(stop, size) : start + 1;
    return std::pair{start, end - start};
  };
  const auto [sx, sw] = source(x0, x1, ox, w);
  const auto [sy, sh] = source(y0, y1, oy, h);
  vt::ImagePlacement p;
  p.image_id = run.image_id();
  p.stamp = stamp;
  p.z = -1;
  p.is_virtual = true;
  p.col = run.x;
  p.row = run.y;
  p.width = px_w;
  p.height = px_h;
  p.src_x = sx;
  p.src_y = sy;
  p.src_w = sw;
  p.src_h = sh;
  // Distance from the run's own first cell, not from the box. It is non-zero only where the
  // centring margin ends inside that cell, as with the 5 pixels at the top in the example.
  p.offset_x = static_cast<std::uint32_t>(std::trunc(x0)) - c0 * cw;
  p.offset_y = static_cast<std::uint32_t>(std::trunc(y0)) - run.row * ch;
  return p;
}

// Pieces join only when they touch both in the source and on screen. In the example, row 0 ends at
// source y 15 and at the bottom of its cell, where row 1 begins, so the two become one piece 35
// pixels high.
void merge_vertically(std::vector<vt::ImagePlacement>& done, vt::ImagePlacement next,
                      std::uint32_t ch) {
  for (auto& p : done) {
    if (!p.is_virtual || p.image_id != next.image_id || p.stamp != next.stamp ||
        p.col != next.col || p.width != next.width || p.offset_x != next.offset_x ||
        p.src_x != next.src_x || p.src_w != next.src_w || p.src_y + p.src_h != next.src_y)
      continue;
    // Bottom and top are compared in pixels, offsets included, so a piece that stops short of its
    // cell's bottom edge does not join the row below.
    const std::int64_t bottom = std::int64_t(p.row) * ch + p.offset_y + p.height;
    const std::int64_t top = std::int64_t(next.row) * ch + next.offset_y;
    if (bottom != top) continue;
    p.height += next.height;
    p.src_h += next.src_h;
    return;
  }
  done.push_back(next);
}

}  // namespace tarv::app::terminal::placeholders
