#pragma once
// Flattens overlapping highlight ranges (syntax colours, find hits, the
// selection) into non-overlapping ones in text order.

#include <cstddef>
#include <utility>
#include <vector>

#include "tarv/ui/element.hpp"
#include "tarv/ui/style.hpp"

namespace tarv::markdown {

struct ByteRange {
  std::size_t start = 0, end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

using Highlight = std::pair<ByteRange, ui::TextStyle>;

// Every piece between neighbouring boundaries that some range covers gets
// the styles of all ranges covering it, later ones over earlier ones.
std::vector<Highlight> merge(const std::vector<Highlight>& ranges);

// The highlights as the text element's runs over a text of `len` bytes.
std::vector<ui::TextRun> to_runs(const std::vector<Highlight>& merged, std::size_t len);

}  // namespace tarv::markdown
