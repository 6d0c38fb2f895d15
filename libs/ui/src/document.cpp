#include "tarv/ui/document.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace tarv::ui {

DocumentState::DocumentState(ScrollHandle scroll, float estimated_height)
    : list_(estimated_height, std::move(scroll)) {}

void DocumentState::apply(const BlockEstimate& estimate) {
  if (!estimate) return;
  for (std::size_t i = 0; i < list_.count(); ++i) list_.estimate(i, estimate(i));
}

void DocumentState::reset(std::vector<std::uint64_t> ids, const BlockEstimate& estimate) {
  list_.reset(std::move(ids));
  apply(estimate);
}

void DocumentState::reset_count(std::size_t count, const BlockEstimate& estimate) {
  list_.reset_count(count);
  apply(estimate);
}

void DocumentState::forget_heights(const BlockEstimate& estimate) {
  list_.forget_heights();
  apply(estimate);
}

Element document(ElementId id, const DocumentState& doc,
                 const std::function<Element(std::size_t)>& render, ListOptions options) {
  ListState list = doc.list();  // a handle: shares the document's state
  ScrollHandle scroll = list.scroll();
  // A block asked into view by index (the handle's items are blocks).
  if (auto& pending = scroll.state().pending_item) {
    if (*pending < list.count()) list.scroll_into_view(*pending);
    pending.reset();
  }
  const bool footer = bool(options.footer);
  const float inset_top = options.inset_top, inset_bottom = options.inset_bottom;
  auto outer = std::move(options.laid_out);
  options.laid_out = [scroll, outer](std::size_t i, Bounds b, Window& w) {
    auto& kids = scroll.state().children;
    if (i < kids.size()) kids[i] = b;
    if (outer) outer(i, b, w);
  };
  return variable_list(std::move(id), list, render, std::move(options))
      .on_layout([scroll, list, footer, inset_top, inset_bottom](Bounds b, Window&) {
        // Runs before the blocks' own layout callbacks, which then put the
        // built blocks where they really are.
        auto& st = scroll.state();
        std::optional<Bounds> foot;
        std::size_t physical = st.children.size(), below = inset_bottom > 0 ? 1 : 0;
        if (footer && physical > below) foot = st.children[physical - 1 - below];
        const std::size_t n = list.count();
        st.children.resize(n);
        float y = b.y + st.offset.y + inset_top;
        for (std::size_t i = 0; i < n; ++i) {
          float h = list.height_of(i);
          st.children[i] = Bounds{b.x, y, b.width, h};
          y += h;
        }
        if (foot) st.children.push_back(*foot);
      });
}

std::optional<TextHit> hit_text(std::size_t runs,
                                const std::function<std::optional<TextBox>(std::size_t)>& box,
                                Point p) {
  std::optional<std::size_t> best;
  std::optional<TextBox> best_box;
  std::pair<float, float> best_d{std::numeric_limits<float>::infinity(), 0};
  for (std::size_t i = 0; i < runs; ++i) {
    auto t = box(i);
    if (!t) continue;
    const Bounds& b = t->bounds;
    float v = p.y < b.y ? b.y - p.y : p.y > b.bottom() ? p.y - b.bottom() : 0;
    float h = p.x < b.x ? b.x - p.x : p.x > b.right() ? p.x - b.right() : 0;
    if (!best || std::pair{v, h} < best_d) {
      best = i;
      best_box = t;
      best_d = {v, h};
    }
  }
  if (!best) return std::nullopt;
  const Bounds& b = best_box->bounds;
  float x = std::clamp(p.x, b.x, b.right());
  float y = std::clamp(p.y, b.y, std::max(b.y, b.bottom() - 1));
  const ShapedText* layout = best_box->layout;
  std::size_t index = layout && *layout ? layout->index_for_point({x - b.x, y - b.y}) : 0;
  return TextHit{*best, std::min(index, best_box->length)};
}

}  // namespace tarv::ui
