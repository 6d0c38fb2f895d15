#pragma once
// Printing a run of ASCII text: a cell per byte, each the printed cell's
// attributes with the byte as its content. This is the inner loop of plain
// output, so it runs sixteen cells a step where the machine allows.

#include <cstddef>
#include <cstdint>

#include "tarv/vt/cell.hpp"

namespace tarv::vt {

// Writes cells out[0, n): `attrs` (a cell without content) with text[i].
void write_ascii_cells(Cell* out, const char* text, std::size_t n, std::uint64_t attrs);
// The same without vector instructions (what machines without AVX2 run).
void write_ascii_cells_portable(Cell* out, const char* text, std::size_t n, std::uint64_t attrs);

}  // namespace tarv::vt
