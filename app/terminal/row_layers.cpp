/*
 * Keeps pictures of painted rows in a map under a hash of their cells, and the same hashes in a
 * queue that sets the eviction order. find doesn't check the key, so use_key has to come first in
 * a paint. A row that find misses gets its place from slot.
 */
#include "terminal/row_layers.hpp"

namespace tarv::app::terminal {

void RowLayers::use_key(const Key& k) {
  if (key == k) return;
  key = k;
  by_cells.clear();
  order.clear();
}

const ui::PaintLayer* RowLayers::find(const std::vector<vt::Cell>& cells,
                                      std::uint64_t hash) const {
  auto found = by_cells.find(hash);
  // Different cells can share a hash, so only a full comparison proves that the picture fits.
  if (found == by_cells.end() || !found->second.first || *found->second.first != cells)
    return nullptr;
  return &found->second.second;
}

ui::PaintLayer& RowLayers::slot(const vt::Row& row, std::uint64_t hash, std::size_t rows) {
  auto found = by_cells.find(hash);
  if (found != by_cells.end()) {
    // Another row's cells under the same hash: this row takes the slot.
    found->second.first = row;
    return found->second.second;
  }
  const std::size_t limit = std::max<std::size_t>(rows, 1) * screens;
  // Room is made before the insert, so the new picture can't be evicted: 24 rows keep 72, and 0
  // rows count as one.
  while (order.size() >= limit) {
    by_cells.erase(order.front());
    order.pop_front();
  }
  order.push_back(hash);
  return by_cells.emplace(hash, std::make_pair(row, ui::PaintLayer())).first->second.second;
}

void RowLayers::keep_newest(std::size_t n) {
  while (order.size() > n) {
    by_cells.erase(order.front());
    order.pop_front();
  }
}

std::size_t RowLayers::bytes() const {
  std::size_t n = 0;
  for (const auto& [hash, entry] : by_cells) n += entry.second.bytes();
  return n;
}

}  // namespace tarv::app::terminal
