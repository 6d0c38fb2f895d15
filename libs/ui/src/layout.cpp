#include "tarv/ui/layout.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

namespace tarv::ui {

namespace {

using Opt = std::optional<float>;

bool definite(float v) { return std::isfinite(v); }

struct Item {
  std::int32_t index;
  float base = 0, min_main = 0, max_main = kUnbounded;
  float main = 0, cross = 0;
  float margin_start = 0, margin_end = 0, cross_start = 0, cross_end = 0;
  bool auto_start = false, auto_end = false, cross_auto_start = false, cross_auto_end = false;
  bool frozen = false;
  float grow = 0, shrink = 1;
  float pos_main = 0, pos_cross = 0;
};

}  // namespace

struct LayoutTree::Ctx {
  LayoutTree& tree;
  Size window;
  float rem;
  // Per-depth scratch lists, reused by every container at that depth.
  std::deque<std::vector<Item>> item_pool;
  std::deque<std::vector<std::pair<std::size_t, std::size_t>>> line_pool;
  std::size_t depth = 0;
  struct Level {
    Ctx& c;
    std::vector<Item>& items;
    std::vector<std::pair<std::size_t, std::size_t>>& lines;
    explicit Level(Ctx& ctx)
        : c(ctx), items(pick(ctx.item_pool, ctx.depth)), lines(pick(ctx.line_pool, ctx.depth)) {
      ++c.depth;
      items.clear();
      lines.clear();
    }
    ~Level() { --c.depth; }
    template <class V>
    static V& pick(std::deque<V>& pool, std::size_t d) {
      while (pool.size() <= d) pool.emplace_back();
      return pool[d];
    }
  };

  Opt resolve(const Length& l, float base) const {
    switch (l.unit) {
      case Length::Unit::Auto: return std::nullopt;
      case Length::Unit::Px: return l.value;
      case Length::Unit::Rem: return l.value * rem;
      case Length::Unit::Percent:
        if (!definite(base)) return std::nullopt;
        return l.value * base;
      case Length::Unit::WindowWidth: return l.value * window.width;
      case Length::Unit::WindowHeight: return l.value * window.height;
    }
    return std::nullopt;
  }
  float zero_or(const Length& l, float base) const { return resolve(l, base).value_or(0.f); }

  static float clamp(float v, Opt lo, Opt hi) {
    if (hi) v = std::min(v, *hi);
    if (lo) v = std::max(v, *lo);
    return v;
  }

  // Padding plus border per axis.
  Size frame(const Style& s, float base_w) const {
    float w = zero_or(s.padding.left, base_w) + zero_or(s.padding.right, base_w) +
              s.border_widths.left + s.border_widths.right;
    float h = zero_or(s.padding.top, base_w) + zero_or(s.padding.bottom, base_w) +
              s.border_widths.top + s.border_widths.bottom;
    return {w, h};
  }

  float margin_w(const Style& s, float base_w) const {
    return zero_or(s.margin.left, base_w) + zero_or(s.margin.right, base_w);
  }
  float margin_h(const Style& s, float base_w) const {
    return zero_or(s.margin.top, base_w) + zero_or(s.margin.bottom, base_w);
  }

  bool in_flow(const LayoutNode& n) const {
    return n.style->position == Position::Relative && n.style->display != BoxDisplay::None;
  }

  // The border-box size a node wants inside a parent content box of `avail`.
  Size measure(std::int32_t i, Size avail) {
    LayoutNode& n = tree.node(i);
    if (n.cache_w == avail.width && n.cache_h == avail.height) return n.cache_size;
    const Style& s = *n.style;
    Size result;
    bool remembered = false;
    if (n.memo)
      for (const auto& [room, size] : n.memo->measures)
        if (room == avail) {
          result = size;
          remembered = true;
          break;
        }
    if (!remembered && s.display != BoxDisplay::None) result = measure_uncached(n, s, avail);
    // A few rooms are enough: a view is offered the same ones frame after frame.
    if (n.memo && !remembered && n.memo->measures.size() < 8)
      n.memo->measures.emplace_back(avail, result);
    n.cache_w = avail.width;
    n.cache_h = avail.height;
    n.cache_size = result;
    return result;
  }

  Size measure_uncached(LayoutNode& n, const Style& s, Size avail) {
    Opt w = resolve(s.width, avail.width), h = resolve(s.height, avail.height);
    Opt min_w = resolve(s.min_width, avail.width), max_w = resolve(s.max_width, avail.width);
    Opt min_h = resolve(s.min_height, avail.height), max_h = resolve(s.max_height, avail.height);
    if (w) w = clamp(*w, min_w, max_w);
    if (h) h = clamp(*h, min_h, max_h);
    if (w && h) return {*w, *h};
    Size fr = frame(s, avail.width);
    float outer_w = w ? *w : avail.width - margin_w(s, avail.width);
    if (max_w && definite(outer_w))
      outer_w = std::min(outer_w, *max_w);
    else if (max_w)
      outer_w = *max_w;
    float inner_w = definite(outer_w) ? std::max(0.f, outer_w - fr.width) : kUnbounded;
    float inner_h = h ? std::max(0.f, *h - fr.height) : kUnbounded;
    Size content = content_size(n, s, {inner_w, inner_h});
    float rw = w ? *w : clamp(content.width + fr.width, min_w, max_w);
    float rh = h ? *h : clamp(content.height + fr.height, min_h, max_h);
    return {rw, rh};
  }

  Size content_size(LayoutNode& n, const Style& s, Size inner) {
    if (n.measure) return n.measure(inner.width);
    bool row = s.direction == FlexDirection::Row;
    float gap_main = zero_or(row ? s.column_gap : s.row_gap, inner.width);
    float gap_cross = zero_or(row ? s.row_gap : s.column_gap, inner.width);
    float limit = row ? inner.width : inner.height;
    bool wrap = s.wrap == FlexWrap::Wrap && definite(limit);
    float line_main = 0, line_cross = 0, best_main = 0, total_cross = 0;
    int in_line = 0, lines = 0;
    for (std::int32_t c = n.first_child; c >= 0; c = tree.node(c).next_sibling) {
      LayoutNode& cn = tree.node(c);
      if (!in_flow(cn)) continue;
      Size m = measure(c, inner);
      float cm = row ? m.width + margin_w(*cn.style, inner.width)
                     : m.height + margin_h(*cn.style, inner.width);
      float cc = row ? m.height + margin_h(*cn.style, inner.width)
                     : m.width + margin_w(*cn.style, inner.width);
      float next = line_main + (in_line ? gap_main : 0) + cm;
      if (wrap && in_line && next > limit) {
        best_main = std::max(best_main, line_main);
        total_cross += line_cross + (lines ? gap_cross : 0);
        ++lines;
        line_main = cm;
        line_cross = cc;
        in_line = 1;
        continue;
      }
      line_main = next;
      line_cross = std::max(line_cross, cc);
      ++in_line;
    }
    if (in_line) {
      best_main = std::max(best_main, line_main);
      total_cross += line_cross + (lines ? gap_cross : 0);
    }
    // A single-line row of known width gives its items their flexed widths
    // before it is placed, so its height must come from those widths: text
    // measured across the whole row wraps to fewer lines than it will show.
    if (row && !wrap && definite(inner.width) && in_line)
      total_cross = std::max(total_cross, flexed_row_height(n, inner, gap_main));
    return row ? Size{best_main, total_cross} : Size{total_cross, best_main};
  }

  float flexed_row_height(LayoutNode& n, Size inner, float gap) {
    Level level(*this);
    std::vector<Item>& items = level.items;
    for (std::int32_t c = n.first_child; c >= 0; c = tree.node(c).next_sibling) {
      LayoutNode& cn = tree.node(c);
      if (in_flow(cn)) items.push_back(make_item(c, *cn.style, true, inner, inner, false));
    }
    resolve_flexible(items, 0, items.size(), inner.width, gap);
    float height = 0;
    for (const Item& it : items) {
      const Style& cs = *tree.node(it.index).style;
      Opt fixed = resolve(cs.height, inner.height);
      float h = fixed ? *fixed : measure_with_main(it.index, {it.main, inner.height}, true).height;
      height = std::max(height, h + it.cross_start + it.cross_end);
    }
    return height;
  }

  // A memo's arrangement holds for the same box when no scroll offset
  // inside was moved since.
  bool replay(std::int32_t i, Bounds box) {
    LayoutNode& n = tree.node(i);
    LayoutMemo& m = *n.memo;
    if (!m.arranged || !(m.box == box.size()) || m.nodes.size() != std::size_t(n.end - i))
      return false;
    for (std::size_t k = 0; k < m.nodes.size(); ++k)
      if (!(tree.node(i + std::int32_t(k)).scroll_offset == m.nodes[k].scroll_in)) return false;
    for (std::size_t k = 0; k < m.nodes.size(); ++k) {
      LayoutNode& d = tree.node(i + std::int32_t(k));
      const LayoutMemo::Node& r = m.nodes[k];
      d.bounds = {r.bounds.x + box.x, r.bounds.y + box.y, r.bounds.width, r.bounds.height};
      d.content_size = r.content_size;
      d.max_scroll = r.max_scroll;
      d.scroll_offset = r.scroll_out;
    }
    return true;
  }

  void remember(std::int32_t i, Bounds box, std::vector<Point>& scroll_in) {
    LayoutNode& n = tree.node(i);
    LayoutMemo& m = *n.memo;
    m.arranged = true;
    m.box = box.size();
    m.nodes.resize(std::size_t(n.end - i));
    for (std::size_t k = 0; k < m.nodes.size(); ++k) {
      const LayoutNode& d = tree.node(i + std::int32_t(k));
      m.nodes[k] = {{d.bounds.x - box.x, d.bounds.y - box.y, d.bounds.width, d.bounds.height},
                    d.content_size,
                    d.max_scroll,
                    scroll_in[k],
                    d.scroll_offset};
    }
  }

  void arrange(std::int32_t i, Bounds box) {
    LayoutNode& n = tree.node(i);
    if (!n.memo) return arrange_fresh(i, box);
    if (replay(i, box)) return;
    std::vector<Point> scroll_in;
    scroll_in.reserve(std::size_t(n.end - i));
    for (auto k = i; k < n.end; ++k) scroll_in.push_back(tree.node(k).scroll_offset);
    arrange_fresh(i, box);
    remember(i, box, scroll_in);
  }

  void arrange_fresh(std::int32_t i, Bounds box) {
    LayoutNode& n = tree.node(i);
    n.bounds = box;
    n.content_size = {};
    n.max_scroll = {};
    const Style& s = *n.style;
    if (s.display == BoxDisplay::None) return;
    if (n.measure) {
      n.content_size = box.size();
      return;
    }
    Bounds inner{box.x + s.border_widths.left + zero_or(s.padding.left, box.width),
                 box.y + s.border_widths.top + zero_or(s.padding.top, box.width), 0, 0};
    Size fr = frame(s, box.width);
    inner.width = std::max(0.f, box.width - fr.width);
    inner.height = std::max(0.f, box.height - fr.height);

    bool row = s.direction == FlexDirection::Row;
    bool scroll_main = row ? s.overflow_x == Overflow::Scroll : s.overflow_y == Overflow::Scroll;
    bool scroll_cross = row ? s.overflow_y == Overflow::Scroll : s.overflow_x == Overflow::Scroll;
    float inner_main = row ? inner.width : inner.height;
    float inner_cross = row ? inner.height : inner.width;
    float gap_main = zero_or(row ? s.column_gap : s.row_gap, inner.width);
    float gap_cross = zero_or(row ? s.row_gap : s.column_gap, inner.width);
    Size avail = inner.size();
    if (scroll_main) (row ? avail.width : avail.height) = kUnbounded;
    if (scroll_cross) (row ? avail.height : avail.width) = kUnbounded;

    Level level(*this);
    std::vector<Item>& items = level.items;
    for (std::int32_t c = n.first_child; c >= 0; c = tree.node(c).next_sibling) {
      LayoutNode& cn = tree.node(c);
      if (!in_flow(cn)) continue;
      items.push_back(make_item(c, *cn.style, row, inner.size(), avail, scroll_main));
    }

    // Lines.
    auto& lines = level.lines;
    bool wrap = s.wrap == FlexWrap::Wrap;
    {
      std::size_t start = 0;
      float used = 0;
      for (std::size_t k = 0; k < items.size(); ++k) {
        float outer = items[k].base + items[k].margin_start + items[k].margin_end;
        float next = used + (k > start ? gap_main : 0) + outer;
        if (wrap && k > start && next > inner_main) {
          lines.emplace_back(start, k);
          start = k;
          used = outer;
        } else {
          used = next;
        }
      }
      if (start < items.size() || items.empty()) lines.emplace_back(start, items.size());
    }

    float cross_cursor = 0, content_main = 0;
    for (auto [a, b] : lines) {
      resolve_flexible(items, a, b, scroll_main ? kUnbounded : inner_main, gap_main);
      // Cross sizes.
      float line_cross = 0;
      for (std::size_t k = a; k < b; ++k) {
        Item& it = items[k];
        const Style& cs = *tree.node(it.index).style;
        Size known = row ? Size{it.main, avail.height} : Size{avail.width, it.main};
        Opt def = resolve(row ? cs.height : cs.width, inner_cross);
        if (def) {
          it.cross = *def;
        } else {
          Size m = measure_with_main(it.index, known, row);
          it.cross = row ? m.height : m.width;
        }
        line_cross = std::max(line_cross, it.cross + it.cross_start + it.cross_end);
      }
      if (!wrap && definite(inner_cross) && !scroll_cross)
        line_cross = inner_cross;
      else if (!wrap && definite(inner_cross))
        line_cross = std::max(line_cross, inner_cross);
      // Stretch and align.
      for (std::size_t k = a; k < b; ++k) {
        Item& it = items[k];
        const Style& cs = *tree.node(it.index).style;
        Align al = cs.align_self.value_or(s.align_items);
        bool cross_auto = !resolve(row ? cs.height : cs.width, inner_cross).has_value();
        if (al == Align::Stretch && cross_auto && !it.cross_auto_start && !it.cross_auto_end) {
          Opt lo = resolve(row ? cs.min_height : cs.min_width, inner_cross);
          Opt hi = resolve(row ? cs.max_height : cs.max_width, inner_cross);
          it.cross = clamp(std::max(0.f, line_cross - it.cross_start - it.cross_end), lo, hi);
        }
        float free = line_cross - it.cross - it.cross_start - it.cross_end;
        float off = 0;
        if (it.cross_auto_start && it.cross_auto_end)
          off = free / 2;
        else if (it.cross_auto_start)
          off = free;
        else if (it.cross_auto_end)
          off = 0;
        else if (al == Align::Center)
          off = free / 2;
        else if (al == Align::End)
          off = free;
        it.pos_cross = cross_cursor + it.cross_start + off;
      }
      content_main = std::max(
          content_main,
          place_main(items, a, b, s.justify, scroll_main ? kUnbounded : inner_main, gap_main));
      cross_cursor += line_cross + gap_cross;
    }
    float content_cross = lines.empty() ? 0 : cross_cursor - gap_cross;

    // Content extent and scroll clamping.
    Size content = row ? Size{content_main, content_cross} : Size{content_cross, content_main};
    n.content_size = content;
    n.max_scroll = {std::max(0.f, content.width - inner.width),
                    std::max(0.f, content.height - inner.height)};
    Point off{0, 0};
    if (s.overflow_x == Overflow::Scroll)
      off.x = std::clamp(n.scroll_offset.x, -n.max_scroll.width, 0.f);
    if (s.overflow_y == Overflow::Scroll)
      off.y = std::clamp(n.scroll_offset.y, -n.max_scroll.height, 0.f);
    n.scroll_offset = off;

    for (const Item& it : items) {
      Bounds cb = row ? Bounds{inner.x + it.pos_main, inner.y + it.pos_cross, it.main, it.cross}
                      : Bounds{inner.x + it.pos_cross, inner.y + it.pos_main, it.cross, it.main};
      cb.x += off.x;
      cb.y += off.y;
      arrange(it.index, cb);
    }
    if (row)
      for (auto [a, b] : lines) align_baselines(items, a, b, s.align_items);

    // Absolutely positioned children, against the padding box.
    Bounds pad{box.x + s.border_widths.left, box.y + s.border_widths.top,
               box.width - s.border_widths.left - s.border_widths.right,
               box.height - s.border_widths.top - s.border_widths.bottom};
    for (std::int32_t c = n.first_child; c >= 0; c = tree.node(c).next_sibling) {
      LayoutNode& cn = tree.node(c);
      if (cn.style->position != Position::Absolute || cn.style->display == BoxDisplay::None)
        continue;
      arrange(c, absolute_box(c, *cn.style, pad, inner, off));
    }
  }

  // The first baseline of an arranged subtree, in window coordinates: its
  // first text in tree order, else the bottom of its box.
  float baseline_of(std::int32_t i) const {
    const LayoutNode& n = tree.node(i);
    for (auto k = i; k < n.end; ++k) {
      const LayoutNode& d = tree.node(k);
      if (d.style->display == BoxDisplay::None) {
        k = d.end - 1;
        continue;
      }
      if (d.first_baseline)
        return d.bounds.y + d.style->border_widths.top +
               zero_or(d.style->padding.top, d.bounds.width) + d.first_baseline();
    }
    return n.bounds.bottom();
  }

  // Row items aligned to the baseline move down so that their first
  // baselines meet the lowest one of their line.
  void align_baselines(const std::vector<Item>& items, std::size_t a, std::size_t b,
                       Align parent_align) {
    auto aligned = [&](const Item& it) {
      return tree.node(it.index).style->align_self.value_or(parent_align) == Align::Baseline &&
             !it.cross_auto_start && !it.cross_auto_end;
    };
    float line = -kUnbounded;
    for (std::size_t k = a; k < b; ++k)
      if (aligned(items[k])) {
        const LayoutNode& n = tree.node(items[k].index);
        line = std::max(line, items[k].cross_start + baseline_of(items[k].index) - n.bounds.y);
      }
    if (!std::isfinite(line)) return;
    for (std::size_t k = a; k < b; ++k) {
      if (!aligned(items[k])) continue;
      std::int32_t i = items[k].index;
      float dy = line - (items[k].cross_start + baseline_of(i) - tree.node(i).bounds.y);
      if (dy == 0) continue;
      for (auto d = i; d < tree.node(i).end; ++d) tree.node(d).bounds.y += dy;
    }
  }

  Item make_item(std::int32_t c, const Style& cs, bool row, Size inner, Size avail,
                 bool scroll_main) {
    Item it;
    it.index = c;
    float base_w = inner.width;
    float main_limit = row ? inner.width : inner.height;
    it.margin_start = zero_or(row ? cs.margin.left : cs.margin.top, base_w);
    it.margin_end = zero_or(row ? cs.margin.right : cs.margin.bottom, base_w);
    it.cross_start = zero_or(row ? cs.margin.top : cs.margin.left, base_w);
    it.cross_end = zero_or(row ? cs.margin.bottom : cs.margin.right, base_w);
    it.auto_start = cs.auto_margin[row ? 3 : 0];
    it.auto_end = cs.auto_margin[row ? 1 : 2];
    it.cross_auto_start = cs.auto_margin[row ? 0 : 3];
    it.cross_auto_end = cs.auto_margin[row ? 2 : 1];
    it.grow = cs.grow;
    it.shrink = scroll_main ? 0 : cs.shrink;

    Opt basis = resolve(cs.basis, main_limit);
    Opt size = resolve(row ? cs.width : cs.height, main_limit);
    float measured = -1;
    auto content_main = [&] {
      if (measured < 0) {
        Size m = measure(c, avail);
        measured = row ? m.width : m.height;
      }
      return measured;
    };
    it.base = basis ? *basis : size ? *size : content_main();
    Opt lo = resolve(row ? cs.min_width : cs.min_height, main_limit);
    Opt hi = resolve(row ? cs.max_width : cs.max_height, main_limit);
    if (lo) {
      it.min_main = *lo;
    } else {
      // Automatic minimum: a visible-overflow item does not shrink below its
      // content (or its explicit size, when smaller).
      Overflow ov = row ? cs.overflow_x : cs.overflow_y;
      it.min_main =
          ov == Overflow::Visible ? (size ? std::min(*size, content_main()) : content_main()) : 0.f;
    }
    if (hi) it.max_main = *hi;
    it.min_main = std::min(it.min_main, it.max_main);
    it.main = clamp(it.base, it.min_main, it.max_main);
    return it;
  }

  Size measure_with_main(std::int32_t c, Size known, bool row) {
    // Measure the cross size as if the main size were fixed: text wraps at
    // the resolved width.
    const Style& cs = *tree.node(c).style;
    if (row) return measure(c, {known.width + margin_w(cs, known.width), known.height});
    return measure(c, {known.width, known.height});
  }

  void resolve_flexible(std::vector<Item>& items, std::size_t a, std::size_t b, float inner_main,
                        float gap) {
    for (std::size_t k = a; k < b; ++k) {
      items[k].frozen = false;
      items[k].main = clamp(items[k].base, items[k].min_main, items[k].max_main);
    }
    if (!definite(inner_main)) return;
    float gaps = b > a ? gap * float(b - a - 1) : 0;
    for (int round = 0; round < 8; ++round) {
      float used = gaps, grow = 0, shrink = 0;
      for (std::size_t k = a; k < b; ++k) {
        const Item& it = items[k];
        used += it.margin_start + it.margin_end + (it.frozen ? it.main : it.base);
        if (!it.frozen) {
          grow += it.grow;
          shrink += it.shrink * it.base;
        }
      }
      float free = inner_main - used;
      bool growing = free > 0;
      if ((growing && grow <= 0) || (!growing && (shrink <= 0 || free == 0))) {
        for (std::size_t k = a; k < b; ++k)
          if (!items[k].frozen)
            items[k].main = clamp(items[k].base, items[k].min_main, items[k].max_main);
        return;
      }
      bool clamped = false;
      for (std::size_t k = a; k < b; ++k) {
        Item& it = items[k];
        if (it.frozen) continue;
        float target = growing ? it.base + free * it.grow / grow
                               : it.base + free * it.shrink * it.base / shrink;
        float c = clamp(target, it.min_main, it.max_main);
        if (c != target) {
          it.frozen = true;
          clamped = true;
        }
        it.main = std::max(0.f, c);
      }
      if (!clamped) return;
    }
  }

  float place_main(std::vector<Item>& items, std::size_t a, std::size_t b, Justify j,
                   float inner_main, float gap) {
    float used = b > a ? gap * float(b - a - 1) : 0;
    int autos = 0;
    for (std::size_t k = a; k < b; ++k) {
      used += items[k].main + items[k].margin_start + items[k].margin_end;
      autos += items[k].auto_start + items[k].auto_end;
    }
    float free = definite(inner_main) ? inner_main - used : 0;
    float lead = 0, between = gap;
    float per_auto = 0;
    if (autos && free > 0) {
      per_auto = free / float(autos);
    } else if (free > 0) {
      std::size_t count = b - a;
      switch (j) {
        case Justify::Start: break;
        case Justify::Center: lead = free / 2; break;
        case Justify::End: lead = free; break;
        case Justify::SpaceBetween:
          if (count > 1) between += free / float(count - 1);
          break;
        case Justify::SpaceAround:
          if (count) {
            lead = free / float(count) / 2;
            between += free / float(count);
          }
          break;
      }
    }
    float cursor = lead;
    for (std::size_t k = a; k < b; ++k) {
      Item& it = items[k];
      cursor += it.margin_start + (it.auto_start ? per_auto : 0);
      it.pos_main = cursor;
      cursor += it.main + it.margin_end + (it.auto_end ? per_auto : 0);
      if (k + 1 < b) cursor += between;
    }
    return cursor;
  }

  Bounds absolute_box(std::int32_t c, const Style& cs, Bounds pad, Bounds inner, Point scroll) {
    // NaN stands for an unset inset or size.
    const float unset = std::numeric_limits<float>::quiet_NaN();
    auto inset = [&](int side, const Length& l, float base) {
      return cs.inset_set[side] ? resolve(l, base).value_or(unset) : unset;
    };
    float l = inset(3, cs.inset.left, pad.width), r = inset(1, cs.inset.right, pad.width);
    float t = inset(0, cs.inset.top, pad.height), bt = inset(2, cs.inset.bottom, pad.height);
    float ml = zero_or(cs.margin.left, pad.width), mr = zero_or(cs.margin.right, pad.width);
    float mt = zero_or(cs.margin.top, pad.width), mb = zero_or(cs.margin.bottom, pad.width);
    float w = resolve(cs.width, pad.width).value_or(unset),
          h = resolve(cs.height, pad.height).value_or(unset);
    if (std::isnan(w) && !std::isnan(l) && !std::isnan(r))
      w = std::max(0.f, pad.width - l - r - ml - mr);
    if (std::isnan(h) && !std::isnan(t) && !std::isnan(bt))
      h = std::max(0.f, pad.height - t - bt - mt - mb);
    if (std::isnan(w) || std::isnan(h)) {
      Size m = measure(c, {std::isnan(w) ? pad.width : w, std::isnan(h) ? pad.height : h});
      if (std::isnan(w)) w = m.width;
      if (std::isnan(h)) h = m.height;
    }
    w = clamp(w, resolve(cs.min_width, pad.width), resolve(cs.max_width, pad.width));
    h = clamp(h, resolve(cs.min_height, pad.height), resolve(cs.max_height, pad.height));
    float x = !std::isnan(l)   ? pad.x + l + ml
              : !std::isnan(r) ? pad.right() - r - mr - w
                               : inner.x + ml + scroll.x;
    float y = !std::isnan(t)    ? pad.y + t + mt
              : !std::isnan(bt) ? pad.bottom() - bt - mb - h
                                : inner.y + mt + scroll.y;
    return {x, y, w, h};
  }
};

std::int32_t LayoutTree::add(const Style* style, std::int32_t parent) {
  auto idx = std::int32_t(nodes_.size());
  LayoutNode& n = nodes_.emplace_back();
  n.style = style;
  n.parent = parent;
  if (parent >= 0) {
    LayoutNode& p = nodes_[std::size_t(parent)];
    if (p.last_child >= 0)
      nodes_[std::size_t(p.last_child)].next_sibling = idx;
    else
      p.first_child = idx;
    p.last_child = idx;
  }
  return idx;
}

void LayoutTree::compute(Size window, float rem) {
  if (nodes_.empty()) return;
  for (auto& n : nodes_) n.cache_w = n.cache_h = -1;
  // Subtree ends, for memos: nodes are stored in pre-order.
  for (std::size_t i = 0; i < nodes_.size(); ++i) nodes_[i].end = std::int32_t(i + 1);
  for (auto i = std::int32_t(nodes_.size()) - 1; i > 0; --i) {
    LayoutNode& p = nodes_[std::size_t(nodes_[std::size_t(i)].parent)];
    p.end = std::max(p.end, nodes_[std::size_t(i)].end);
  }
  Ctx ctx{*this, window, rem, {}, {}, 0};
  ctx.arrange(0, {0, 0, window.width, window.height});
}

}  // namespace tarv::ui
