// ASCII runs are printed with vector stores where the machine has them:
// every length and every attribute word gives the cells the plain loop
// gives, and nothing past the run is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ascii_cells.hpp"

namespace tarv::vt {
namespace {

TEST(AsciiCells, EveryLengthWritesThePlainLoopsCells) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(' ' + (i * 7) % 95);
  const std::uint64_t marker = 0xDEADBEEFCAFEF00Dull;
  for (std::uint64_t attrs : {std::uint64_t{0}, Cell::from_codepoint(0, 5).raw,
                              ~std::uint64_t{0} << 26, std::uint64_t{1} << 45}) {
    for (std::size_t n = 0; n <= text.size(); ++n) {
      std::vector<Cell> fast(n + 2, Cell{marker}), plain(n + 2, Cell{marker});
      write_ascii_cells(fast.data() + 1, text.data(), n, attrs);
      write_ascii_cells_portable(plain.data() + 1, text.data(), n, attrs);
      for (std::size_t i = 0; i < n + 2; ++i)
        ASSERT_EQ(fast[i].raw, plain[i].raw) << "length " << n << " cell " << i;
      ASSERT_EQ(fast[0].raw, marker);
      ASSERT_EQ(fast[n + 1].raw, marker);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(plain[i + 1].codepoint(), static_cast<char32_t>(text[i]));
        ASSERT_EQ(plain[i + 1].raw & ~(0xFFull << Cell::kContentShift), attrs);
      }
    }
  }
}

}  // namespace
}  // namespace tarv::vt
