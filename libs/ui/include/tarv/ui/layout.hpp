#pragma once
// Flex box layout over a tree of styled nodes. The tree is stored flat in
// pre-order; a leaf can carry a measure function (text, images) that gives
// its content size for a maximum width. Qt-free, tested by tables.

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "tarv/ui/style.hpp"

namespace tarv::ui {

inline constexpr float kUnbounded = std::numeric_limits<float>::infinity();

struct LayoutNode {
  const Style* style = nullptr;
  std::int32_t parent = -1, first_child = -1, last_child = -1, next_sibling = -1;
  // Content size for a maximum content width (kUnbounded: no limit).
  std::function<Size(float max_width)> measure;
  // In: the scroll offset wanted (<= 0). Out: the offset clamped to the content.
  Point scroll_offset;

  // Out: border box in window coordinates, children's extent and the
  // largest scroll offset magnitudes.
  Bounds bounds;
  Size content_size;
  Size max_scroll;

  // Measure cache, valid for one layout pass.
  float cache_w = -1, cache_h = -1;
  Size cache_size;
};

class LayoutTree {
 public:
  // Appends a node under `parent` (-1 for the root) and returns its index.
  std::int32_t add(const Style* style, std::int32_t parent);
  LayoutNode& node(std::int32_t i) { return nodes_[std::size_t(i)]; }
  const LayoutNode& node(std::int32_t i) const { return nodes_[std::size_t(i)]; }
  std::size_t size() const { return nodes_.size(); }
  void clear() { nodes_.clear(); }
  void reserve(std::size_t n) { nodes_.reserve(n); }

  // Lays out the tree rooted at node 0 into `window` (the root fills it).
  // `rem` is the window's root text size in pixels.
  void compute(Size window, float rem);

 private:
  struct Ctx;
  std::vector<LayoutNode> nodes_;
};

}  // namespace tarv::ui
