#pragma once
// A long document: blocks of estimated, then measured, height, kept by id
// and built only near the viewport, the first visible block staying in
// place when blocks above it change height. It is the variable-height list
// underneath (one anchoring), plus what readers of long text need: a first
// guess per block, the scroll handle's items meaning blocks whether built
// or not, and hit testing of the laid-out text runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tarv/ui/element.hpp"
#include "tarv/ui/handles.hpp"
#include "tarv/ui/text.hpp"
#include "tarv/ui/variable_list.hpp"

namespace tarv::ui {

// A first guess at block i's height before it was ever laid out.
using BlockEstimate = std::function<float(std::size_t)>;

class DocumentState {
 public:
  // Scrolled through `scroll` (a handle the owner may already hold).
  explicit DocumentState(ScrollHandle scroll = {}, float estimated_height = 40);

  // The blocks by stable id, in order; blocks measured before keep their
  // height, the others take the estimate.
  void reset(std::vector<std::uint64_t> ids, const BlockEstimate& estimate = {});
  // Blocks 0..count-1, their index as id.
  void reset_count(std::size_t count, const BlockEstimate& estimate = {});
  // Every block back to an estimate (laid out at another width or size).
  void forget_heights(const BlockEstimate& estimate = {});
  std::size_t count() const { return list_.count(); }

  // Puts block i at the viewport's top (plus `offset` pixels into it).
  void scroll_to(std::size_t i, float offset = 0) { list_.scroll_to(i, offset); }
  std::optional<std::size_t> first_visible() const { return list_.first_visible(); }
  const ScrollHandle& scroll() const { return list_.scroll(); }
  const ListState& list() const { return list_; }

 private:
  void apply(const BlockEstimate& estimate);
  ListState list_;
};

// The document element: `render(i)` builds block i near the viewport.
// After layout the scroll handle lists one box per block (then the
// footer's): built blocks where they were laid out, the others where
// their known or estimated heights put them.
Element document(ElementId id, const DocumentState& state,
                 const std::function<Element(std::size_t)>& render, ListOptions options = {});

// Text hit testing over laid-out runs (boxes in window coordinates with
// their shaped text): the run nearest to `p` (closest vertically, then
// horizontally) and the caret index in it nearest to `p`, clamped to the
// run. Runs never laid out give no box.
struct TextBox {
  Bounds bounds;
  const ShapedText* layout = nullptr;
  std::size_t length = 0;
};
struct TextHit {
  std::size_t run = 0, index = 0;
};
std::optional<TextHit> hit_text(std::size_t runs,
                                const std::function<std::optional<TextBox>(std::size_t)>& box,
                                Point p);

}  // namespace tarv::ui
