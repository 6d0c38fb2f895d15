#pragma once
// The rows of a page that has left the live screen, packed: each row
// trimmed of its trailing empty cells, its text in the fewest bytes per
// cell that hold it (one for Latin-1, three for any code point with its
// width, four for background-only cells), and its attributes (style,
// link, protection, prompt marking) as runs instead of one word per cell.
// Packing is exact: unpacking gives back every cell bit for bit, so the
// page's stores (styles, links, clusters keyed by cell index) stay valid
// while the rows are packed.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tarv/vt/cell.hpp"
#include "tarv/vt/page.hpp"

namespace tarv::vt {

class PackedRows {
 public:
  using Scratch = PackScratch;
  // Appends one row of `cells` to `scratch` (its trailing empty cells are
  // not stored).
  static void add(Scratch& scratch, std::span<const Cell> cells);
  // The same without vector instructions: what machines without AVX2 run
  // (the two must store the same bytes).
  static void add_portable(Scratch& scratch, std::span<const Cell> cells);
  // The rows in `scratch`, copied out at their exact size.
  static std::unique_ptr<PackedRows> finish(const Scratch& scratch);

  std::size_t row_count() const { return rows_; }
  // Writes row `i` into `out` (the whole width; cells past the stored
  // ones become empty).
  void unpack(std::size_t i, std::span<Cell> out) const;
  std::size_t memory_bytes() const { return sizeof(*this) + size_ + rows_ * sizeof(std::uint32_t); }

 private:
  PackedRows() = default;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::unique_ptr<std::uint32_t[]> offsets_;
  std::size_t size_ = 0;
  std::size_t rows_ = 0;
};

}  // namespace tarv::vt
