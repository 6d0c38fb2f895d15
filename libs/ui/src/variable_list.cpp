#include "tarv/ui/variable_list.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tarv::ui {

namespace {

// Prefix sums of row heights with O(log n) update and search: lists of a
// hundred thousand rows move one row at a time.
class Fenwick {
 public:
  void build(const std::vector<float>& v) {
    tree_.assign(v.size() + 1, 0.0);
    for (std::size_t i = 0; i < v.size(); ++i) tree_[i + 1] = v[i];
    for (std::size_t i = 1; i < tree_.size(); ++i) {
      std::size_t j = i + (i & (~i + 1));
      if (j < tree_.size()) tree_[j] += tree_[i];
    }
  }
  void add(std::size_t i, double d) {
    for (++i; i < tree_.size(); i += i & (~i + 1)) tree_[i] += d;
  }
  // Sum of the first n values.
  double prefix(std::size_t n) const {
    double s = 0;
    for (; n > 0; n -= n & (~n + 1)) s += tree_[n];
    return s;
  }
  // The number of leading values whose sum stays <= y.
  std::size_t count_within(double y) const {
    std::size_t pos = 0, step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2)
      if (pos + step < tree_.size() && tree_[pos + step] <= y) {
        pos += step;
        y -= tree_[pos];
      }
    return pos;
  }

 private:
  std::vector<double> tree_;
};

}  // namespace

struct ListState::State {
  float estimate = 24;
  ScrollHandle scroll;
  std::vector<std::uint64_t> ids;
  std::vector<float> heights;
  std::vector<bool> measured;
  std::unordered_map<std::uint64_t, std::size_t> index;
  std::unordered_map<std::uint64_t, float> known;  // measured heights by id
  Fenwick sums;
  // The anchor: the row at the viewport's top and how far into it.
  std::optional<std::uint64_t> anchor;
  float anchor_offset = 0;
  float set_top = -1;  // the scroll top the list set last (-1: none)
  // Heights measured by the last layout, applied at the next render once
  // the anchor was read with the heights that layout used.
  std::unordered_map<std::uint64_t, float> measured_now;

  void rebuild() {
    index.clear();
    heights.resize(ids.size());
    measured.assign(ids.size(), false);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      index[ids[i]] = i;
      auto it = known.find(ids[i]);
      heights[i] = it != known.end() ? it->second : estimate;
      measured[i] = it != known.end();
    }
    sums.build(heights);
    measured_now.clear();
  }
  float inset_top = 0, inset_bottom = 0;  // of the last render
  float footer_height = 0;                // as last laid out
  // A row asked into view before it was measured: shown whole again once
  // its real height is known.
  std::optional<std::uint64_t> reveal;
  // Scrolled to the very end: the end stays in view while the rows there
  // are measured or change (until scrolled away).
  bool pinned_end = false;

  void set(std::size_t i, float h) {
    if (i >= heights.size()) return;
    h = std::max(0.f, h);
    known[ids[i]] = h;
    measured[i] = true;
    if (h == heights[i]) return;
    sums.add(i, double(h) - double(heights[i]));
    heights[i] = h;
  }
  float top_of(std::size_t i) const { return float(sums.prefix(std::min(i, ids.size()))); }
  float total() const { return top_of(ids.size()); }
  std::size_t row_at(float y) const {
    if (ids.empty()) return 0;
    return std::min(ids.size() - 1, sums.count_within(std::max(0.0, double(y))));
  }
  float viewport() const {
    float h = scroll.bounds().height;
    return h > 0 ? h : 2000.f;  // before the first layout, a screenful
  }
  void anchor_at(float top) {
    if (ids.empty()) {
      anchor.reset();
      return;
    }
    std::size_t r = row_at(top);
    anchor = ids[r];
    anchor_offset = top - top_of(r);
  }
};

ListState::ListState(float estimated_height) : state_(std::make_shared<State>()) {
  state_->estimate = estimated_height;
}

ListState::ListState(float estimated_height, ScrollHandle scroll) : ListState(estimated_height) {
  state_->scroll = std::move(scroll);
}

void ListState::reset(std::vector<std::uint64_t> ids) {
  state_->ids = std::move(ids);
  state_->rebuild();
}

void ListState::reset_count(std::size_t count) {
  std::vector<std::uint64_t> ids(count);
  for (std::size_t i = 0; i < count; ++i) ids[i] = i;
  reset(std::move(ids));
}

std::size_t ListState::count() const { return state_->ids.size(); }
std::uint64_t ListState::id_at(std::size_t i) const { return state_->ids.at(i); }
std::optional<std::size_t> ListState::index_of(std::uint64_t id) const {
  auto it = state_->index.find(id);
  if (it == state_->index.end()) return std::nullopt;
  return it->second;
}
void ListState::set_height(std::size_t i, float height) { state_->set(i, height); }
void ListState::estimate(std::size_t i, float height) {
  auto& s = *state_;
  if (i >= s.heights.size() || s.measured[i]) return;
  height = std::max(0.f, height);
  s.sums.add(i, double(height) - double(s.heights[i]));
  s.heights[i] = height;
}
void ListState::forget_heights() {
  state_->known.clear();
  state_->rebuild();
}
void ListState::remeasure(std::size_t i) {
  if (i < state_->measured.size()) state_->measured[i] = false;
}
float ListState::height_of(std::size_t i) const {
  return i < state_->heights.size() ? state_->heights[i] : 0;
}
float ListState::top_of(std::size_t i) const { return state_->top_of(i); }
float ListState::content_height() const { return state_->total(); }

std::optional<std::size_t> ListState::first_visible() const {
  if (state_->ids.empty()) return std::nullopt;
  return state_->row_at(-state_->scroll.offset().y - state_->inset_top);
}

void ListState::scroll_to(std::size_t i, float offset) {
  auto& s = *state_;
  if (i >= s.ids.size()) return;
  s.anchor = s.ids[i];
  s.anchor_offset = offset;
  s.set_top = -1;  // the anchor decides at the next render
  s.scroll.set_offset({s.scroll.offset().x, -(s.inset_top + s.top_of(i) + offset)});
}

void ListState::scroll_into_view(std::size_t i) {
  auto& s = *state_;
  if (i >= s.ids.size()) return;
  float top = -s.scroll.offset().y - s.inset_top, view = s.viewport();
  float rt = s.top_of(i), rb = rt + s.heights[i];
  if (rt < top)
    scroll_to(i);
  else if (rb > top + view)
    scroll_to(i, rb - view - rt);
  s.reveal.reset();
  if (!s.measured[i]) s.reveal = s.ids[i];
}

const ScrollHandle& ListState::scroll() const { return state_->scroll; }

Element variable_list(ElementId id, const ListState& list,
                      const std::function<Element(std::size_t)>& render, float overscan) {
  ListOptions options;
  options.overscan_above = options.overscan_below = overscan;
  return variable_list(std::move(id), list, render, std::move(options));
}

Element variable_list(ElementId id, const ListState& list,
                      const std::function<Element(std::size_t)>& render, ListOptions options) {
  auto& s = list.state();
  auto& scroll = s.scroll;
  // Row positions count from the first row's top; the scroll offset counts
  // from the inset above it.
  s.inset_top = options.inset_top;
  s.inset_bottom = options.inset_bottom;
  float top = -scroll.offset().y - s.inset_top;
  // Scrolled since the list last placed itself (wheel, scroll handle):
  // the row now at the top becomes the anchor, read with the heights that
  // scroll position was laid out with.
  if (!s.anchor || std::abs(top - s.set_top) > 0.01f) {
    s.anchor_at(top);
    const auto& laid = scroll.state();
    s.pinned_end = laid.max.height > 0.5f && -laid.offset.y >= laid.max.height - 0.5f;
  }
  for (auto [rid, h] : s.measured_now)
    if (auto at = s.index.find(rid); at != s.index.end()) s.set(at->second, h);
  s.measured_now.clear();
  // Back to the anchor, as heights above it may have changed.
  if (s.anchor) {
    if (auto it = s.index.find(*s.anchor); it != s.index.end())
      top = s.top_of(it->second) + s.anchor_offset;
  }
  float view = s.viewport();
  if (s.reveal) {
    auto it = s.index.find(*s.reveal);
    if (it == s.index.end()) {
      s.reveal.reset();
    } else if (s.measured[it->second]) {
      s.reveal.reset();
      float rt = s.top_of(it->second), rb = rt + s.heights[it->second];
      if (rt < top)
        top = rt;
      else if (rb > top + view)
        top = std::min(rt, rb - view);
    }
  }
  float end = s.total() + (options.footer ? s.footer_height : 0) + s.inset_bottom;
  if (s.pinned_end && !s.reveal) top = end - view;
  top = std::clamp(top, -s.inset_top, std::max(-s.inset_top, end - view));
  s.anchor_at(top);
  s.set_top = top;
  scroll.state().offset.y = -(top + s.inset_top);

  std::size_t n = s.ids.size();
  std::size_t first = n ? s.row_at(top - options.overscan_above) : 0;
  std::size_t last = first;
  float bottom = top + view + options.overscan_below;
  while (last < n && s.top_of(last) < bottom) ++last;
  // Keep the build bounded even when every row is tiny.
  last = std::min(last, first + 2000);

  std::size_t anchor = first;
  if (s.anchor)
    if (auto it = s.index.find(*s.anchor); it != s.index.end())
      anchor = std::clamp(it->second, first, last);
  if (options.skipped)
    for (std::size_t i = 0; i < first; ++i) options.skipped(i);
  auto state = list.state_ptr();
  auto laid_out = options.laid_out;
  auto row = [&](std::size_t i) {
    return render(i).flex_shrink_0().on_layout([weak = std::weak_ptr<ListState::State>(state),
                                                rid = s.ids[i], i, laid_out](Bounds b, Window& w) {
      if (auto st = weak.lock()) st->measured_now[rid] = b.height;
      if (laid_out) laid_out(i, b, w);
    });
  };
  // Rows above the anchor hang from its top: if they turn out taller or
  // shorter than thought, they grow upwards and the anchor stays put.
  auto above = div().absolute().left(px(0)).right(px(0)).bottom(px(0)).flex_col();
  for (std::size_t i = first; i < anchor; ++i) above = std::move(above).child(row(i));
  auto el = div()
                .id(std::move(id))
                .flex_col()
                .overflow_y_scroll()
                .track_scroll(scroll)
                .child(div().h(px(s.inset_top + s.top_of(first))).flex_shrink_0())
                .child(div()
                           .relative()
                           .h(px(s.top_of(anchor) - s.top_of(first)))
                           .flex_shrink_0()
                           .child(std::move(above)));
  for (std::size_t i = anchor; i < last; ++i) el = std::move(el).child(row(i));
  if (options.skipped)
    for (std::size_t i = last; i < n; ++i) options.skipped(i);
  el = std::move(el).child(div().h(px(s.total() - s.top_of(last))).flex_shrink_0());
  if (options.footer)
    el = std::move(el).child(options.footer().flex_shrink_0().on_layout(
        [weak = std::weak_ptr<ListState::State>(state)](Bounds b, Window&) {
          if (auto st = weak.lock()) st->footer_height = b.height;
        }));
  if (s.inset_bottom > 0) el = std::move(el).child(div().h(px(s.inset_bottom)).flex_shrink_0());
  return el;
}

}  // namespace tarv::ui
