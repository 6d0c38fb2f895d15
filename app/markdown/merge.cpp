/*
 * Turns overlapping highlights into text runs in two steps. merge cuts the text at the ranges'
 * starts and ends and gives each covered piece one combined style; to_runs turns those absolute
 * ranges into run lengths and fills the gaps with unstyled runs. to_runs relies on the pieces
 * being sorted and apart, as merge returns them.
 */
#include "markdown/merge.hpp"

#include <algorithm>

namespace tarv::markdown {

std::vector<Highlight> merge(const std::vector<Highlight>& ranges) {
  std::vector<std::size_t> bounds;
  bounds.reserve(ranges.size() * 2);
  for (const auto& [r, s] : ranges) {
    bounds.push_back(r.start);
    bounds.push_back(r.end);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::vector<Highlight> out;
  if (bounds.size() < 2) return out;
  // Ranges sorted by start let each piece look only at ranges begun by then.
  std::vector<std::size_t> order(ranges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return ranges[a].first.start < ranges[b].first.start;
  });
  std::vector<std::size_t> active;
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    std::size_t a = bounds[i], b = bounds[i + 1];
    while (next < order.size() && ranges[order[next]].first.start <= a)
      active.push_back(order[next++]);
    // No boundary lies between a and b, so a range that ends before b has ended by a. It can go
    // for good, since b only grows.
    std::erase_if(active, [&](std::size_t k) { return ranges[k].first.end < b; });
    if (active.empty()) continue;
    std::vector<std::size_t> in_order = active;
    // Back to input order, because active is in start order and later ranges must refine last.
    std::sort(in_order.begin(), in_order.end());
    ui::TextStyle style = ranges[in_order.front()].second;
    for (std::size_t k = 1; k < in_order.size(); ++k) style.refine(ranges[in_order[k]].second);
    out.push_back({{a, b}, std::move(style)});
  }
  return out;
}

std::vector<ui::TextRun> to_runs(const std::vector<Highlight>& merged, std::size_t len) {
  std::vector<ui::TextRun> runs;
  std::size_t at = 0;
  for (const auto& [r, s] : merged) {
    std::size_t start = std::min(r.start, len), end = std::min(r.end, len);
    if (end <= start || start < at) continue;
    if (start > at) runs.push_back({start - at, {}});
    runs.push_back({end - start, s});
    at = end;
  }
  return runs;
}

}  // namespace tarv::markdown
