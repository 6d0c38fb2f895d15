/*
 * Walks and edits the split tree behind a pane layout. Node's functions recurse over the tree
 * alone, while Layout's wrap them and keep focus and zoom in step with the result. Removal goes
 * through Node::retain, which builds a pruned copy that Layout swaps in before normalise repairs
 * the focus. Geometry is derived on demand: rects shares out the unit square by the ratios, and
 * neighbor and slot choose a pane from those rectangles.
 */
#include "panes/layout.hpp"

#include <algorithm>
#include <cmath>

namespace tarv::app::panes {

std::string_view zone_name(Zone zone) {
  switch (zone) {
    case Zone::Center: return "Center";
    case Zone::Left: return "Left";
    case Zone::Right: return "Right";
    case Zone::Top: return "Top";
    case Zone::Bottom: return "Bottom";
  }
  return "Center";
}

// ---- Node ----

bool Node::contains(std::string_view launch) const {
  if (const Leaf* l = as_leaf()) return l->launch == launch;
  const Split& s = *as_split();
  return s.first->contains(launch) || s.second->contains(launch);
}

namespace {

void collect_into(const Node& n, std::vector<std::string>& out) {
  if (const Leaf* l = n.as_leaf()) {
    out.push_back(l->launch);
    return;
  }
  const Split& s = *n.as_split();
  collect_into(*s.first, out);
  collect_into(*s.second, out);
}

// Cuts r between the two children with no gap. A Row split at 0.25 of the unit square gives the
// first a width of 0.25 and the second a left of 0.25 and a width of 0.75.
void rects_into(const Node& n, Rect r, std::vector<std::pair<std::string, Rect>>& out) {
  if (const Leaf* l = n.as_leaf()) {
    out.emplace_back(l->launch, r);
    return;
  }
  const Split& s = *n.as_split();
  const float q = s.ratio;
  if (s.axis == Axis::Row) {
    rects_into(*s.first, {r.left, r.top, q * r.width, r.height}, out);
    rects_into(*s.second, {r.left + q * r.width, r.top, (1 - q) * r.width, r.height}, out);
  } else {
    rects_into(*s.first, {r.left, r.top, r.width, q * r.height}, out);
    rects_into(*s.second, {r.left, r.top + q * r.height, r.width, (1 - q) * r.height}, out);
  }
}

constexpr Rect unit{0, 0, 1, 1};

// Both names change in a single walk, each leaf at most once. Two renames in a row would merge
// them: after a becomes b, the second would turn both leaves into a.
void swap_leaves(Node& n, std::string_view a, std::string_view b) {
  if (Split* s = n.as_split()) {
    swap_leaves(*s->first, a, b);
    swap_leaves(*s->second, a, b);
    return;
  }
  Leaf& l = std::get<Leaf>(n);
  if (l.launch == a)
    l.launch = std::string(b);
  else if (l.launch == b)
    l.launch = std::string(a);
}

}  // namespace

std::vector<std::string> Node::collect() const {
  std::vector<std::string> out;
  collect_into(*this, out);
  return out;
}

// Counts add up along the split's own axis; across it the larger side counts. A leaf beside a
// stack of two spans 2 in Row (1 + 1) and 2 in Column (the larger of 1 and 2).
std::size_t Node::span(Axis axis) const {
  const Split* s = as_split();
  if (!s) return 1;
  const std::size_t a = s->first->span(axis);
  const std::size_t b = s->second->span(axis);
  return s->axis == axis ? a + b : std::max(a, b);
}

std::vector<std::pair<std::string, Rect>> Node::rects(Rect rect) const {
  std::vector<std::pair<std::string, Rect>> out;
  rects_into(*this, rect, out);
  return out;
}

bool Node::split(std::string_view target, std::string new_launch, Axis axis, bool before) {
  if (const Leaf* l = as_leaf()) {
    if (l->launch != target) return false;
    // This node becomes the parent of its own old value, so that value is moved out before the
    // assignment. l points into this node and must not be used from here on.
    Node old = std::move(*this);
    Node added = Node::leaf(std::move(new_launch));
    *this = before ? Node::split(axis, 0.5f, std::move(added), std::move(old))
                   : Node::split(axis, 0.5f, std::move(old), std::move(added));
    return true;
  }
  Split& s = *as_split();
  // Only the first leaf named target: try the second child only when the
  // first holds none (the id is passed on untouched on failure).
  if (s.first->contains(target)) return s.first->split(target, std::move(new_launch), axis, before);
  return s.second->split(target, std::move(new_launch), axis, before);
}

bool Node::rename(std::string_view old_launch, std::string new_launch) {
  if (Leaf* l = std::get_if<Leaf>(this)) {
    if (l->launch != old_launch) return false;
    l->launch = std::move(new_launch);
    return true;
  }
  Split& s = *as_split();
  if (s.first->contains(old_launch)) return s.first->rename(old_launch, std::move(new_launch));
  return s.second->rename(old_launch, std::move(new_launch));
}

// Builds the result from copies and leaves this tree as it was, so a caller can still refuse it.
// When one side of a split vanishes, the other takes its whole place and the split's ratio is
// dropped.
std::optional<Node> Node::retain(const std::function<bool(const std::string&)>& keep) const {
  if (const Leaf* l = as_leaf()) {
    if (keep(l->launch)) return *this;
    return std::nullopt;
  }
  const Split& s = *as_split();
  auto a = s.first->retain(keep);
  auto b = s.second->retain(keep);
  if (a && b) return Node::split(s.axis, s.ratio, std::move(*a), std::move(*b));
  if (a) return a;
  return b;
}

std::size_t Node::depth() const {
  const Split* s = as_split();
  if (!s) return 0;
  return 1 + std::max(s->first->depth(), s->second->depth());
}

std::size_t Node::leaf_count() const {
  const Split* s = as_split();
  if (!s) return 1;
  return s->first->leaf_count() + s->second->leaf_count();
}

// ---- Layout ----

Layout Layout::single(std::string launch) {
  Layout l;
  l.focus = launch;
  l.root = Node::leaf(std::move(launch));
  return l;
}

bool Layout::set_focus(std::string_view launch) {
  if (!root.contains(launch) || focus == launch) return false;
  focus = std::string(launch);
  return true;
}

// The mutating operations copy their id arguments first: a caller may pass
// a view of this layout's own focus or of one of its leaves.

bool Layout::split(std::string_view anchor_view, std::string new_launch, Axis axis) {
  const std::string anchor(anchor_view);
  if (root.contains(new_launch)) {
    focus = std::move(new_launch);
    return false;
  }
  // The id is moved into the tree below, so the focus needs its own copy, set only once the split
  // has succeeded.
  std::string added = new_launch;
  if (!root.split(anchor, std::move(new_launch), axis, false)) return false;
  focus = std::move(added);
  zoomed = false;
  return true;
}

bool Layout::rename(std::string_view old_view, std::string new_launch) {
  const std::string old_launch(old_view);
  // Refusing an id that is already shown stops a rename from creating duplicates; it also makes
  // renaming a pane to its own name return false.
  if (root.contains(new_launch) || !root.contains(old_launch)) return false;
  if (focus == old_launch) focus = new_launch;
  return root.rename(old_launch, std::move(new_launch));
}

bool Layout::retain(const std::function<bool(const std::string&)>& keep) {
  auto pruned = root.retain(keep);
  // Returns before anything is assigned, so the old tree, focus and zoom remain when no leaf would
  // be left.
  if (!pruned) return false;
  root = std::move(*pruned);
  normalise();
  return true;
}

void Layout::normalise() {
  // Every tree has at least one leaf, so front() has an element to return.
  if (!root.contains(focus)) focus = root.collect().front();
  if (root.leaf_count() < 2) zoomed = false;
}

bool Layout::close(std::string_view launch_view) {
  const std::string launch(launch_view);
  if (!root.contains(launch) || root.leaf_count() < 2) return false;
  // The reading order is taken before the removal, because afterwards the closed pane's position
  // is lost.
  const std::vector<std::string> order = root.collect();
  const bool had_focus = focus == launch;
  // Fails when every leaf carries this same id: there are two or more panes, yet none would be
  // left.
  if (!retain([&](const std::string& id) { return id != launch; })) return false;
  if (had_focus) {
    const auto at = std::find(order.begin(), order.end(), launch);
    // The pane that followed the closed one, else the one before it; a
    // neighbour with the same id (hand-edited files) went with it.
    std::optional<std::string> next;
    // With a, b, c in order, closing b focuses c, and closing c focuses b. This replaces the first
    // leaf that retain has already put in the focus.
    for (auto it = at + 1; it != order.end() && !next; ++it)
      if (*it != launch) next = *it;
    for (auto it = at; it != order.begin() && !next;)
      if (*--it != launch) next = *it;
    if (next) focus = *next;
  }
  normalise();
  return true;
}

bool Layout::place(std::string_view dragged_view, std::string_view target_view, Zone zone) {
  const std::string dragged(dragged_view);
  const std::string target(target_view);
  if (dragged == target || !root.contains(target)) return false;
  if (zone == Zone::Center) {
    if (root.contains(dragged)) {
      // Swap the two panes: shape and ratios stay.
      swap_leaves(root, dragged, target);
    } else {
      // A run not yet in the layout takes over the target's leaf, and the target's run is no
      // longer shown there.
      root.rename(target, dragged);
    }
  } else {
    if (root.contains(dragged)) {
      // Taken out before it is inserted again, so the id is not in the tree twice. The target
      // differs from it and stays, so the tree cannot become empty. Dropping a on the right of b
      // in a Row of a and b leaves b alone, then gives b and a at 0.5.
      retain([&](const std::string& id) { return id != dragged; });
    }
    const Axis axis = zone == Zone::Left || zone == Zone::Right ? Axis::Row : Axis::Column;
    const bool before = zone == Zone::Left || zone == Zone::Top;
    root.split(target, dragged, axis, before);
  }
  focus = dragged;
  zoomed = false;
  return true;
}

std::optional<Rect> Layout::rect_of(std::string_view launch) const {
  for (auto& [id, r] : root.rects(unit))
    if (id == launch) return r;
  return std::nullopt;
}

std::vector<std::string> Layout::visible() const {
  if (zoomed) return {focus};
  return root.collect();
}

namespace {

float overlap(float a0, float a1, float b0, float b1) {
  return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

// Measures t, the distance from the focused pane's edge to the facing edge of each other pane, and
// o, the length they share across that direction. The whole tree is used even while zoomed, and a
// focus that names no leaf gives nothing.
std::optional<std::string> Layout::neighbor(Direction direction) const {
  const auto all = root.rects(unit);
  const auto self = std::find_if(all.begin(), all.end(), [&](auto& e) { return e.first == focus; });
  if (self == all.end()) return std::nullopt;
  const Rect f = self->second;
  std::optional<std::string> best;
  float best_t = 0;
  float best_o = 0;
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it == self) continue;
    const Rect r = it->second;
    float t = 0;
    float o = 0;
    switch (direction) {
      case Direction::Left:
        t = f.left - (r.left + r.width);
        o = overlap(f.top, f.top + f.height, r.top, r.top + r.height);
        break;
      case Direction::Right:
        t = r.left - (f.left + f.width);
        o = overlap(f.top, f.top + f.height, r.top, r.top + r.height);
        break;
      case Direction::Up:
        t = f.top - (r.top + r.height);
        o = overlap(f.left, f.left + f.width, r.left, r.left + r.width);
        break;
      case Direction::Down:
        t = r.top - (f.top + f.height);
        o = overlap(f.left, f.left + f.width, r.left, r.left + r.width);
        break;
    }
    // Panes that meet only at a corner share no length and are skipped. The small negative
    // allowance for t keeps adjacent panes whose edges differ by float rounding.
    if (!(o > 0.0001f && t > -0.0001f)) continue;
    // Nearest first, then the longer shared edge, then reading order. From a left pane beside a
    // stack split at 0.3, both candidates have t = 0, and the lower one wins with 0.7 against 0.3.
    if (!best || t < best_t || (t == best_t && o > best_o)) {
      best = it->first;
      best_t = t;
      best_o = o;
    }
  }
  return best;
}

std::optional<std::pair<std::string, Axis>> Layout::slot(float width, float height, float min_width,
                                                         float min_height, float gap) const {
  std::optional<std::pair<std::string, Axis>> best;
  float best_area = 0;
  for (auto& [id, r] : root.rects(unit)) {
    const float pw = r.width * width;
    const float ph = r.height * height;
    // The longer side is the one to cut, and a square pane is cut into a Row.
    const Axis axis = pw >= ph ? Axis::Row : Axis::Column;
    const float side = axis == Axis::Row ? pw : ph;
    const float min = axis == Axis::Row ? min_width : min_height;
    // Both halves must keep the minimum with the gap between them: with a minimum of 160 and a gap
    // of 8, the side must be at least 328.
    if (!(side >= 2 * min + gap)) continue;
    const float area = pw * ph;
    // The margin of half a square pixel keeps float rounding from deciding between panes of equal
    // size, so the first in reading order wins.
    if (!best || area > best_area + 0.5f) {
      best.emplace(id, axis);
      best_area = area;
    }
  }
  return best;
}

}  // namespace tarv::app::panes
