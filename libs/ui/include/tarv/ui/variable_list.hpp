#pragma once
// A scrolling list of rows of varying height that builds only the rows
// near the viewport. Heights are measured from layout (estimated until a
// row was shown once) and kept by row id, so a list replaced with rows
// added, removed or moved keeps what it knew. Scrolling is anchored: the
// first visible row stays where it is on screen when rows above it change
// height or come and go.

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

  // The rows, by stable id, in order. Known heights follow their ids.
  void reset(std::vector<std::uint64_t> ids);
  // Rows 0..count-1, their index as id.
  void reset_count(std::size_t count);
  std::size_t count() const;
  std::uint64_t id_at(std::size_t i) const;
  std::optional<std::size_t> index_of(std::uint64_t id) const;

  // A row's height is known without showing it (or changed while hidden).
  void set_height(std::size_t i, float height);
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

// The list element: `render(i)` builds row i (given no height: its own
// layout decides, and is measured). Rows are built for the viewport plus
// `overscan` pixels above and below. The list's size comes from the
// caller's styles on the returned element.
Element variable_list(ElementId id, const ListState& state,
                      const std::function<Element(std::size_t)>& render, float overscan = 200);

}  // namespace tarv::ui
