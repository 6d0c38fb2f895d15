// Inline runs: styled text with pills behind it, its part of the selection
// and clickable links. Each run registers as a selection unit.
//
// The UI layer's text elements do not yet report their laid-out text to a
// view (its text hit testing is still being built), so a run places an
// overlay canvas over its text element that lays the same text out again
// with the same style and width in prepaint. That layout answers hit tests
// and pill positions; the text system's cache makes it the same shaping.

#include <algorithm>

#include "markdown/merge.hpp"
#include "markdown/preview.hpp"
#include "tarv/ui/layout.hpp"
#include "tarv/ui/paint.hpp"

namespace tarv::markdown {

using namespace ui;

// Returns a faded copy of the scheme's accent, stronger on dark schemes (0.38) than on light ones
// (0.24). render_inline uses it as a text background.
Rgba selection_fill(Scheme s) {
  Rgba a = palette(s).accent;
  return a.fade(is_light(s) ? 0.24f : 0.38f);
}

// Adds one selection unit and builds the element that draws it. The unit, the overlay's two
// callbacks and the click handler share one RunGeometry, which stays empty until prepaint fills
// it. Units are numbered by push order, so runs must register in reading order for a selection
// across them to read correctly.
Element RenderEnv::register_run(RunRegistration reg) {
  auto geo = std::make_shared<RunGeometry>();
  state.selection->units.push_back(
      Unit{reg.text, geo, reg.line_start, reg.line_end, reg.multi_line});

  // These values must match the text styling set on the div below. If size, weight, family or line
  // height differed, carets, pills and link boxes would drift away from the glyphs on screen.
  ResolvedText base;
  base.size = reg.font_size;
  base.weight = reg.weight;
  base.family = reg.family;
  base.line_height = reg.line_height;
  if (reg.nowrap) base.white_space = WhiteSpace::NoWrap;
  const bool nowrap = reg.nowrap;
  auto runs = std::make_shared<const std::vector<TextRun>>(reg.runs);
  auto text_ptr = reg.text;
  TextSystem* ts = text_system;
  float size = reg.font_size;
  // Pills and links are moved out of reg here, but its text, family and metrics are still read
  // further down and must stay intact.
  auto pills = std::make_shared<const std::vector<Pill>>(std::move(reg.pills));
  auto links = std::make_shared<const std::vector<Link>>(std::move(reg.links));

  Element overlay =
      canvas(
          [geo, text_ptr, runs, base, ts, nowrap, links](Bounds b, Window& w) {
            // Bounds are kept in the coordinates the mouse events use, while the layout is
            // relative to the run's own corner. Every conversion below adds or subtracts this
            // origin.
            geo->bounds = b;
            ShapedText whole = ts->wrap(*text_ptr, base, *runs, kUnbounded);
            // The text is first laid out without a width limit and is wrapped only if it doesn't
            // fit. The half pixel absorbs rounding: a 300.3 px line in a 300 px box stays on one
            // line.
            geo->layout = nowrap || whole.width() <= b.width + 0.5f
                              ? whole
                              : ts->wrap(*text_ptr, base, *runs, b.width);
            geo->laid_out = true;
            // The pointing hand over a link's own boxes, not the whole run.
            for (const Link& l : *links)
              for (Bounds r : geo->layout.rects_for_range(l.start, l.end))
                w.set_cursor_in({b.x + r.x, b.y + r.y, r.width, r.height}, Cursor::PointingHand);
          },
          [geo, text_ptr, pills, size](Bounds b, PaintContext& pc, Window&) {
            if (pills->empty() || !geo->laid_out) return;
            // Turns a byte index into a point in window coordinates, or nothing when the index
            // lies past the end of the text.
            auto caret = [&](std::size_t i) -> std::optional<Point> {
              if (i > text_ptr->size()) return std::nullopt;
              Point p = geo->layout.position_for_index(i);
              return Point{b.x + p.x, b.y + p.y};
            };
            for (const Pill& pill : *pills) {
              for (const PillQuad& q : pill_quads(pill, *text_ptr, caret, b.x, b.right(), size,
                                                  geo->layout.line_height())) {
                Corners r{pill.radius, pill.radius, pill.radius, pill.radius};
                Edges<float> border;
                if (pill.border) border = {1, 1, 1, 1};
                pc.quad(q.bounds, pill.fill, r, border, pill.border.value_or(Rgba{}));
              }
            }
          })
          .absolute()
          .inset_0();

  // relative() makes this box the frame that the absolute overlay fills. The overlay is added
  // before the text, so the pills are painted first and the glyphs land on top.
  Element run = div()
                    .relative()
                    .min_w(px(0))
                    .text_size(px(reg.font_size))
                    .line_height(px(reg.line_height))
                    .font_weight(reg.weight)
                    .font_family(reg.family)
                    .child(std::move(overlay))
                    .child(styled_text(*reg.text, *runs));
  // Only runs with links take an element id and a click handler, so plain runs don't advance the
  // id counter.
  if (!links->empty()) {
    // A link fires when the press and the release both fall inside it.
    auto handler = link_handler;
    run = std::move(run)
              .id(next_id("link"))
              .on_click([geo, links, handler](const ClickEvent& e, Window& w) {
                if (!geo->laid_out || !handler) return;
                auto index = [&](Point p) {
                  return geo->layout.index_for_point({p.x - geo->bounds.x, p.y - geo->bounds.y});
                };
                std::size_t a = index(e.down.position), b = index(e.up.position);
                // Ranges are half open: for a link over bytes 5 to 9, a press at 6 and a release
                // at 8 opens it, but a release at 9 does not. Pressing on one link and releasing
                // on another opens neither.
                for (const Link& l : *links) {
                  bool in_a = a >= l.start && a < l.end, in_b = b >= l.start && b < l.end;
                  if (in_a && in_b) {
                    handler(l.url, w);
                    return;
                  }
                }
              });
  }
  return run;
}

Element render_inline(const Inline& t, RenderEnv& env, float size, int weight, float line_height) {
  const Palette& p = env.pal();
  const bool light = is_light(env.scheme);
  // This is the index the run's unit will get when register_run pushes it at the end. No other
  // unit may be pushed in between, or the run would show another unit's part of the selection.
  const std::size_t r = env.state.selection->units.size();
  auto part = env.state.selection->part_of(r, t.text.size());

  std::vector<Pill> pills;
  for (const Span& s : t.spans) {
    // A span that is both code and marked gets only the code pill.
    if (s.style.code) {
      pills.push_back({{s.start, s.end},
                       rgba(light ? 0x0000000c : 0xffffff12),
                       2.5f,
                       4,
                       rgba(light ? 0x00000016 : 0xffffff1a)});
    } else if (s.style.mark) {
      pills.push_back(
          {{s.start, s.end}, rgba(light ? 0xfef08acc : 0xfacc1538), 1.5f, 3, std::nullopt});
    }
  }
  // Search pills are appended last, and the overlay paints in list order, so a find hit stays
  // visible on top of a code or mark pill.
  auto hits = env.collect_search_pills(t.text);
  pills.insert(pills.end(), hits.begin(), hits.end());

  std::vector<Highlight> hl;
  for (const Span& s : t.spans) {
    TextStyle st;
    if (s.style.code) st.color = rgba(light ? 0x1d4ed8ff : 0x93c5fdff);
    // Assigned after the code colour, so the muted image colour wins when a span has both styles.
    if (s.style.image) st.color = p.text_muted;
    if (s.style.bold) st.weight = 600;
    if (s.style.italic || s.style.image) st.italic = true;
    if (s.style.strike) {
      st.strikethrough = true;
      st.strike_color = p.text_muted;
    }
    if (s.style.underline) st.underline = Underline{{}, 1, false};
    if (s.style.code) st.family = "Menlo";
    hl.push_back({{s.start, s.end}, st});
  }
  for (const Link& l : t.links) {
    TextStyle st;
    st.color = p.accent;
    st.underline = Underline{p.accent.with_alpha(float(light ? 0x38 : 0x42) / 255.f), 1, false};
    hl.push_back({{l.start, l.end}, st});
  }
  // Only a background is set, leaving the colour, weight and underline to the highlights already
  // in the list.
  if (part) {
    TextStyle st;
    st.background = selection_fill(env.scheme);
    hl.push_back({{part->first, part->second}, st});
  }

  RunRegistration reg;
  reg.pills = std::move(pills);
  reg.text = std::make_shared<const std::string>(t.text);
  // Highlights can overlap, for example bold text inside a link that is partly selected, so they
  // are merged before being turned into runs that span the whole text.
  reg.runs = to_runs(merge(hl), t.text.size());
  reg.links = t.links;
  reg.line_start = t.line_start;
  reg.line_end = t.line_end;
  reg.font_size = size;
  // The line_height parameter is a factor of the font size: 14 at 1.74 gives 24.36 px.
  reg.line_height = size * line_height;
  reg.weight = weight;
  return env.register_run(std::move(reg));
}

}  // namespace tarv::markdown
