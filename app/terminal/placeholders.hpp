#pragma once
// Images shown through Unicode placeholder cells (kitty graphics virtual
// placements): a program prints U+10EEEE cells whose foreground colour
// names the image, whose underline colour names the placement and whose
// combining marks name the row, the column and the image id's high byte.
// Runs of such cells on a row become image rectangles to draw.

#include <cstdint>
#include <optional>
#include <vector>

#include "terminal/vt.hpp"

namespace tarv::app::terminal::placeholders {

inline constexpr char32_t placeholder = 0x10EEEE;

// The position of a row/column mark in the protocol's list, if it is one.
std::optional<std::uint32_t> diacritic_index(char32_t cp);

// What one placeholder cell says.
struct VirtualCell {
  std::optional<std::uint8_t> high;  // the image id's high byte
  std::optional<std::uint32_t> row, col;
  std::uint32_t image_low = 0;  // the image id's low 24 bits
  std::uint32_t placement = 0;
  std::uint16_t x = 0, y = 0;  // screen cell
};

// Reads a cell's code points (the first must be the placeholder) and the
// ids from its colours.
std::optional<VirtualCell> virtual_cell(const std::vector<char32_t>& code_points,
                                        std::uint32_t image_low, std::uint32_t placement,
                                        std::uint16_t x, std::uint16_t y);

// Consecutive cells of one placement on one row.
struct Run {
  std::optional<std::uint8_t> high;
  std::uint32_t image_low = 0, placement = 0;
  std::uint32_t row = 0, first_col = 0, len = 0;
  std::uint16_t x = 0, y = 0;
  std::uint32_t image_id() const { return (high ? std::uint32_t(*high) << 24 : 0u) | image_low; }
};

// The runs of one screen row, given each cell (none: not a placeholder).
std::vector<Run> runs(const std::vector<std::optional<VirtualCell>>& cells);

struct VirtualPlacement {
  std::uint32_t image_id = 0, placement_id = 0;
  std::uint32_t cols = 0, rows = 0;  // 0: from the image's size
};

// The part of the image a run shows, in the terminal's pixels (image
// width `w`, height `h`, cell `cw` x `ch`); none when the run shows none.
std::optional<vt::ImagePlacement> geometry(const Run& run, const VirtualPlacement& placement,
                                           std::uint32_t w, std::uint32_t h, std::uint32_t cw,
                                           std::uint32_t ch, std::uint64_t stamp);

// Joins a result to an earlier one of the same image column directly above.
void merge_vertically(std::vector<vt::ImagePlacement>& done, vt::ImagePlacement next,
                      std::uint32_t cell_height);

}  // namespace tarv::app::terminal::placeholders
