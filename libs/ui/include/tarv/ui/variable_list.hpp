#pragma once
// A scrolling list of rows of varying height that builds only the rows
// near the viewport. Heights are measured from layout (estimated until a
// row was shown once) and kept by row id, so a list replaced with rows
// added, removed or moved keeps what it knew. Scrolling is anchored: the
// first visible row stays where it is on screen when rows above it change
// height or come and go; scrolled to the very end, the end stays in view
// instead (rows measured there on arrival, new rows, a chat-like tail).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tarv/ui/element.hpp"
#include "tarv/ui/handles.hpp"

namespace tarv::ui {

class ListState {
 public:
  explicit ListState(float estimated_height = 24);
  // A list scrolled through a handle its owner already holds.
  ListState(float estimated_height, ScrollHandle scroll);

  // The rows, by stable id, in order. Known heights follow their ids.
  void reset(std::vector<std::uint64_t> ids);
  // Rows 0..count-1, their index as id.
  void reset_count(std::size_t count);
  std::size_t count() const;
  std::uint64_t id_at(std::size_t i) const;
  std::optional<std::size_t> index_of(std::uint64_t id) const;

  // A row's height is known without showing it (or changed while hidden).
  void set_height(std::size_t i, float height);
  // A better guess than the list's estimate for a row never measured (a
  // measured row keeps its measurement).
  void estimate(std::size_t i, float height);
  // Every row back to its estimate, as when what rows hold was laid out
  // for another width or text size. The anchor stays.
  void forget_heights();
  // A row's content changed: measure it again when shown; until then its
  // last height stands.
  void remeasure(std::size_t i);
  float height_of(std::size_t i) const;
  // The top of row i in the list's content (0 = the first row's top).
  float top_of(std::size_t i) const;
  float content_height() const;

  // The first row whose bottom is below the viewport's top, and how far
  // the viewport's top is inside it.
  std::optional<std::size_t> first_visible() const;
  // Puts row i at the viewport's top (plus `offset` pixels into it).
  void scroll_to(std::size_t i, float offset = 0);
  // Scrolls the least distance that shows row i whole.
  void scroll_into_view(std::size_t i);
  const ScrollHandle& scroll() const;

  struct State;
  State& state() const { return *state_; }
  const std::shared_ptr<State>& state_ptr() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

struct ListOptions {
  // Rows are built this many pixels beyond the viewport's top and bottom.
  float overscan_above = 200, overscan_below = 200;
  // Space above the first row and below the last (and below the footer).
  float inset_top = 0, inset_bottom = 0;
  // Called in row order, for the rows not built, before the first built
  // row and after the last: owners that number things across all rows
  // (find hits, selectable runs) keep counting.
  std::function<void(std::size_t)> skipped;
  // After each layout, the window box of each built row.
  std::function<void(std::size_t, Bounds, Window&)> laid_out;
  // Built every frame below the last row (a notice, a load-more button).
  std::function<Element()> footer;
};

// The list element: `render(i)` builds row i (given no height: its own
// layout decides, and is measured). Rows are built for the viewport plus
// the overscan above and below. The list's size comes from the caller's
// styles on the returned element, which should add no vertical padding
// (use the insets).
Element variable_list(ElementId id, const ListState& state,
                      const std::function<Element(std::size_t)>& render, ListOptions options);
Element variable_list(ElementId id, const ListState& state,
                      const std::function<Element(std::size_t)>& render, float overscan = 200);

}  // namespace tarv::ui
