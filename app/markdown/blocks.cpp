// Every block kind of the reading column: paragraphs, headings, rules,
// quotes and alerts, lists and task lists, front matter, images and
// details; code blocks and tables have files of their own.

#include <algorithm>
#include <cmath>

#include "markdown/icons.hpp"
#include "markdown/links.hpp"
#include "markdown/preview.hpp"

namespace tarv::markdown {

using namespace ui;

// The shrink and grow settings keep the icon at its exact size in a flex row, however long the
// text beside it is. It sits outside the unnamed namespace because code_block.cpp declares the
// same function itself, so a change of signature must be made in both places.
Element icon(const char* svg_text, float size) {
  return svg(svg_text).size(px(size)).text_size(px(size)).flex_shrink_0().flex_grow(0);
}

namespace {

// The scale multiplies the body font size, while spacing multiplies the heading's own rounded
// size. Weight and line height go on to render_inline, so the inline runs agree with the element
// around them.
struct HeadingStyle {
  float scale;
  int weight;
  float line_height;
  int colour;  // 0 text, 1 secondary, 2 muted
  float spacing;
};
// Row i holds level i + 1. The clamp in heading_style relies on there being six rows, so a row
// added or removed here means changing that bound too.
constexpr HeadingStyle kHeadings[] = {{1.62f, 700, 1.32f, 0, 1.45f}, {1.32f, 600, 1.35f, 0, 1.45f},
                                      {1.14f, 600, 1.40f, 0, 1.25f}, {1.02f, 600, 1.45f, 0, 1.05f},
                                      {0.94f, 600, 1.48f, 1, 0.95f}, {0.90f, 500, 1.48f, 2, 0.90f}};

float round_half_away(float v) { return std::round(v); }

// The codes are read by heading_metrics: 1 after a heading, 2 after a rule, 3 after anything else.
// Callers pass 0 when there is no block before.
int category(const Block& b) { return b.is<Heading>() ? 1 : b.is<Rule>() ? 2 : 3; }

// Renders the children of quotes, list items and details. They are passed as nested, so headings
// among them get no top space and the column's gap alone separates them. Blocks must be rendered
// in document order, because env hands out ids and block numbers as it goes.
Element container_blocks(const std::vector<Block>& blocks, std::size_t depth, Window& w,
                         RenderEnv& env) {
  const float b = env.font_size;
  std::vector<Element> kids;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    kids.push_back(
        render_block(blocks[i], i == 0, i == 0 ? 0 : category(blocks[i - 1]), true, depth, w, env));
  // With a 16 px body font the gap is 8.8 px; at 10 px the product is 5.5 and the floor of 6
  // applies.
  return div().w_full().flex_col().gap(px(std::max(b * 0.55f, 6.f))).children(std::move(kids));
}

Element paragraph(const Paragraph& p, RenderEnv& env) {
  return div().w_full().child(render_inline(p.text, env, env.font_size));
}

// Levels outside 1 to 6 are clamped before indexing: 0 gives the first row and 9 the sixth.
const HeadingStyle& heading_style(int level) {
  return kHeadings[std::size_t(std::clamp(level, 1, 6) - 1)];
}

}  // namespace

// Computes sizes without building elements. For level 1 at a 16 px body, 16 * 1.62 = 25.92 rounds
// to 26, and the other values derive from that 26. A first or nested heading skips the top step
// and leaves m.top as HeadingMetrics initialises it.
HeadingMetrics heading_metrics(int level, float b, bool first, int prev, bool nested) {
  const HeadingStyle& hs = heading_style(level);
  HeadingMetrics m;
  m.size = round_half_away(b * hs.scale);
  const float s = m.size;
  if (!first && !nested) {
    if (prev == 1) {
      // Consecutive headings stay close together: a 26 px heading gets 6.5 px above it.
      m.top = s * 0.25f;
    } else if (prev == 2) {
      // After a rule more is subtracted than after text, since the rule brings its own padding.
      // Level 1 at 16 px gives 37.7 - 17.6 = 20.1; level 6 gives 12.6 - 17.6, which is negative,
      // so the floor of 4 applies.
      m.top = std::max(hs.spacing * s - 1.1f * b, 4.f);
    } else {
      // Level 1 at 16 px gives 37.7 - 11.52 = 26.18, while level 6 gives only 1.08 and is raised
      // to 6.
      m.top = std::max(hs.spacing * s - 0.72f * b, 6.f);
    }
  }
  // A 26 px heading gets 9.36 px below it. The floor takes over once the size drops to 11 px,
  // where the product is 3.96.
  m.bottom = std::max(s * 0.36f, 4.f);
  return m;
}

namespace {

// Two elements are needed: the outer one holds the space above and below, the inner one the text
// and its underline. With a single element the bottom space would fall between the text and the
// line.
Element heading(const Heading& h, bool first, int prev, bool nested, RenderEnv& env) {
  const HeadingStyle& hs = heading_style(h.level);
  const HeadingMetrics hm = heading_metrics(h.level, env.font_size, first, prev, nested);
  const float s = hm.size, top = hm.top;
  const Palette& p = env.pal();
  Rgba colour = hs.colour == 0 ? p.text : hs.colour == 1 ? p.text_secondary : p.text_muted;
  Element inner = div().w_full().text_size(px(s)).font_weight(hs.weight).text_color(colour);
  // Only levels 1 and 2 are underlined; the padding here is the distance from the text to that
  // line.
  if (h.level <= 2)
    inner = std::move(inner).border_b(1).border_color(p.hairline).pb(px(h.level == 1 ? 8 : 6));
  return div()
      .w_full()
      .pt(px(top))
      .pb(px(hm.bottom))
      .child(std::move(inner).child(render_inline(h.text, env, s, hs.weight, hs.line_height)));
}

// The padding applies on both sides, so at 16 px the rule takes 15.2 + 1 + 15.2 = 31.4 px of
// height.
Element rule(RenderEnv& env) {
  float pad = std::max(env.font_size * 0.95f, 12.f);
  return div().w_full().p_y(px(pad)).child(div().w_full().h(px(1)).bg(env.pal().hairline));
}

struct AlertLook {
  const char* label;
  Rgba colour;
};

// The colour returned here serves as the tint, the left border and the title of the alert, so one
// value restyles all three.
AlertLook alert_look(AlertKind k, RenderEnv& env) {
  const Palette& p = env.pal();
  switch (k) {
    case AlertKind::Note: return {"说明", p.accent};
    case AlertKind::Tip: return {"提示", p.success};
    // This is the one kind whose colour is a literal pair chosen by scheme instead of a palette
    // entry.
    case AlertKind::Important: return {"重要", pick(env.scheme, 0x7c3aedff, 0xa78bfaff)};
    case AlertKind::Warning: return {"注意", p.attention};
    case AlertKind::Caution: return {"警示", p.danger};
  }
  // Reached only by a value outside the listed kinds; it then looks like a note.
  return {"说明", p.accent};
}

// Alerts and plain quotes both restart the list depth at 0, so a list inside a quote begins with
// the first bullet again even when the quote itself sits in a list.
Element quote(const Quote& q, Window& w, RenderEnv& env) {
  const float b = env.font_size;
  const Palette& p = env.pal();
  const bool light = is_light(env.scheme);
  if (q.alert) {
    AlertLook look = alert_look(*q.alert, env);
    // The background is the alert's own colour at low opacity: 16/255, about 6%, in the light
    // scheme and 22/255, about 9%, in the dark one.
    return div()
        .w_full()
        .p_y(px(10))
        .p_x(px(14))
        .rounded(8)
        .bg(look.colour.with_alpha(float(light ? 0x10 : 0x16) / 255.f))
        .border_l(3)
        .border_color(look.colour)
        .flex_col()
        .gap(px(6))
        .child(div()
                   .text_size(px(std::max(b - 1.5f, 12.f)))
                   .font_weight(600)
                   .text_color(look.colour)
                   .child(ui::text(look.label)))
        .child(container_blocks(q.blocks, 0, w, env));
  }
  // The text colour is set on the container and reaches only content that sets none of its own;
  // headings, for instance, choose their own colour.
  return div()
      .w_full()
      .border_l(2.5f)
      .border_color(p.text_muted.with_alpha(float(light ? 0x5c : 0x6b) / 255.f))
      .pl(px(14))
      .p_y(px(2))
      .text_color(p.text_secondary)
      .child(container_blocks(q.blocks, 0, w, env));
}

}  // namespace

// Draws the state only and has no click handler. The box never shrinks, so a long task text cannot
// squeeze it.
Element render_checkbox(bool checked, RenderEnv& env) {
  const Palette& p = env.pal();
  Element box = div()
                    .size(px(15))
                    .mt(px(4.5f))
                    .flex_shrink_0()
                    .rounded(4)
                    .flex_row()
                    .items_center()
                    .justify_center();
  if (checked)
    return std::move(box).bg(p.accent).text_color(white()).child(icon(icons::kCheck, 10.5f));
  return std::move(box).border(1).border_color(p.border_strong).bg(p.fill_subtle);
}

namespace {

// Each item is a row of marker and content column. The marker is chosen in a fixed order: a task
// box first, then a number if the list has a start, then a bullet, so a task in a numbered list
// shows no number.
Element list(const List& l, std::size_t depth, Window& w, RenderEnv& env) {
  const float b = env.font_size;
  const Palette& p = env.pal();
  // Numbers get a wider column than bullets. Checkboxes ignore this width and use a wider gap
  // instead.
  float marker_w = l.start ? 26 : 20;
  // Depth 0, 1 and 2 each have a bullet of their own, and deeper lists repeat the last one through
  // the min below.
  static constexpr const char* kBullets[] = {"•", "◦", "▪"};
  std::vector<Element> rows;
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    const Item& item = l.items[i];
    Element marker;
    // This tests whether the item is a task at all; an unchecked task holds false and still gets a
    // box.
    if (item.task) {
      marker = render_checkbox(*item.task, env);
    } else if (l.start) {
      // The number is the list's start plus the item's position: a list starting at 3 shows "5."
      // for its third item. Right alignment keeps the dots in line.
      marker = div()
                   .w(px(marker_w))
                   .flex_shrink_0()
                   .pr(px(6))
                   .flex_row()
                   .justify_end()
                   .text_size(px(std::max(b - 0.5f, 12.f)))
                   .line_height(px(std::max(b - 0.5f, 12.f) * 1.72f))
                   .text_color(p.text_muted)
                   .child(ui::text(std::to_string(*l.start + i) + "."));
    } else {
      float size = depth == 0 ? b : b - 1;
      marker = div()
                   .w(px(marker_w))
                   .flex_shrink_0()
                   .flex_row()
                   .justify_center()
                   .text_size(px(size))
                   .line_height(px(size * 1.72f))
                   .text_color(p.text_muted)
                   .child(ui::text(kBullets[std::min<std::size_t>(depth, 2)]));
    }
    // The zero minimum width lets the column become narrower than its longest content, so text
    // wraps inside the row instead of widening it.
    Element content = div().flex_1().min_w(px(0));
    // A missing task value counts as false here, so only finished tasks are muted.
    if (item.task.value_or(false)) content = std::move(content).text_color(p.text_muted);
    // Only the list step raises the depth, so the bullet follows the nesting of lists within one
    // container.
    rows.push_back(
        div()
            .w_full()
            .flex_row()
            .items_start()
            .gap(px(item.task ? 8 : 2))
            .child(std::move(marker))
            .child(std::move(content).child(container_blocks(item.blocks, depth + 1, w, env))));
  }
  return div().w_full().flex_col().gap(px(std::max(b * 0.42f, 5.f))).children(std::move(rows));
}

// Without parsed entries the raw text is shown as a YAML code card. for_each_searchable_text makes
// the same choice, and both must agree for search hits to line up with what is drawn.
Element front_matter(const FrontMatter& fm, RenderEnv& env) {
  if (fm.entries.empty()) return render_code_block("yaml", fm.raw, fm.line_start, fm.line_end, env);
  const Palette& p = env.pal();
  float size = std::max(env.font_size - 2, 11.5f);
  std::vector<Element> entries;
  // Key comes before value, the order in which the search visits them. Single entries have no
  // lines of their own, so each run carries the line range of the whole front matter.
  for (const auto& [k, v] : fm.entries) {
    entries.push_back(
        div()
            .flex_row()
            .items_baseline()
            .gap(px(6))
            .text_size(px(size))
            .child(div()
                       .text_color(p.text_muted)
                       .child(render_inline(Inline::plain(k, fm.line_start, fm.line_end), env, size,
                                            500)))
            .child(div().text_color(p.text).child(
                render_inline(Inline::plain(v, fm.line_start, fm.line_end), env, size))));
  }
  return div()
      .w_full()
      .p_y(px(10))
      .p_x(px(14))
      .rounded(8)
      .bg(p.surface)
      .border(1)
      .border_color(p.hairline)
      .flex_row()
      .flex_wrap()
      .gap_x(px(18))
      .gap_y(px(6))
      .children(std::move(entries));
}

// There are two outcomes: a picture card with an optional caption, or, when the look is refused, a
// one-line card with an icon and a label.
Element image(const Image& im, RenderEnv& env) {
  const Palette& p = env.pal();
  const float b = env.font_size;
  // Title wins over alt text. The search uses the same order and then falls back to the source, so
  // a change here needs the same change in for_each_searchable_text.
  std::string label = !im.title.empty() ? im.title : im.alt;
  // The size and kind checks run before the layer ever decodes, away from
  // this thread; the layer gets the checked bytes themselves. A picture
  // still being checked holds its card with a loading line.
  LinkTarget target = resolve_link(env.doc_path, env.project, im.src);
  ImageLook look;
  // Only local targets are looked up; for the others the look keeps its initial state. The notify
  // callback goes along with the request.
  if (target.kind == LinkTarget::Kind::Local)
    look = env.image_checks->look(target.value, env.notify);
  const std::shared_ptr<const CheckedImage>& checked = look.image;
  // Anything but a refusal takes the picture path, including a check still under way; the null
  // image pointer then selects the loading line.
  bool picture = look.state != ImageLook::State::Refused;
  // The handler and the source are copied because the click comes after this function has
  // returned.
  auto handler = env.link_handler;
  std::string src = im.src;
  if (picture) {
    // The height limit steps at a column width of 840: 840 allows 520 px, 839 allows 360.
    float max_h = env.width >= 840 ? 520 : 360;
    const std::string card_id = env.next_id("img");
    Element card =
        div()
            .id(card_id)
            .w_full()
            .p(px(8))
            .rounded(8)
            .bg(p.surface)
            .border(1)
            .border_color(p.hairline)
            .flex_row()
            .justify_center()
            .cursor_pointer()
            .hover([c = p.border_strong](ui::Style& s) { s.border_color = c; })
            .on_click([handler, src](const ClickEvent&, Window& w) {
              // An empty handler would throw when called, so a click then does nothing.
              if (handler) handler(src, w);
            })
            .child(checked
                       ? img_bytes(
                             checked->bytes, checked->key,
                             [muted = p.text_muted] {
                               return div().p_y(px(12)).text_size(px(12)).text_color(muted).child(
                                   text("图片未能载入"));
                             })
                             .max_w(percent(100))
                             .max_h(px(max_h))
                             .rounded(4)
                       : div()
                             .id(card_id + "-loading")
                             .p_y(px(12))
                             .text_size(px(12))
                             .text_color(p.text_muted)
                             .child(text("正在载入图片…")));
    Element col = div().w_full().flex_col().gap(px(6)).child(std::move(card));
    float cap = std::max(b - 2, 11.5f);
    if (!label.empty()) {
      col = std::move(col).child(
          div()
              .w_full()
              .text_size(px(cap))
              .text_color(p.text_muted)
              .child(render_inline(Inline::plain(label, im.line_start, im.line_end), env, cap)));
    } else {
      // Not drawn, but the hit list counts the source: keep the numbering.
      env.collect_search_pills(im.src);
    }
    return col;
  }
  // These prefixes decide whether the card can be clicked and takes the accent colour; other
  // sources get a plain card.
  bool web = im.src.starts_with("https://") || im.src.starts_with("http://");
  float size = std::max(b - 1.5f, 12.f);
  Element card = div()
                     .id(env.next_id("img-card"))
                     .w_full()
                     .p_y(px(10))
                     .p_x(px(12))
                     .rounded(8)
                     .bg(p.surface)
                     .border(1)
                     .border_color(p.hairline)
                     .flex_row()
                     .items_center()
                     .gap(px(8));
  if (web) {
    card = std::move(card)
               .cursor_pointer()
               .hover([c = p.border_strong](ui::Style& s) { s.border_color = c; })
               .on_click([handler, src](const ClickEvent&, Window& w) {
                 if (handler) handler(src, w);
               });
  }
  // With neither title nor alt text the source itself is drawn as the label, so here, unlike for
  // the picture, the text the search counts is on screen.
  card = std::move(card)
             .child(div().text_color(p.text_muted).child(icon(icons::kPhoto, 14)))
             .child(div()
                        .flex_grow(1)
                        .min_w(px(0))
                        .text_size(px(size))
                        .text_color(web ? p.accent : p.text_secondary)
                        .child(render_inline(Inline::plain(label.empty() ? im.src : label,
                                                           im.line_start, im.line_end),
                                             env, size)));
  return div().w_full().child(std::move(card));
}

// The summary is rendered before the body, matching the order in which the search visits them.
Element details(const Details& d, Window& w, RenderEnv& env) {
  const Palette& p = env.pal();
  const float b = env.font_size;
  // The number is the block's place in render order and the key of its toggle, taken before the
  // body is rendered so that a parent comes before details inside it.
  std::size_t n = env.next_details++;
  // The set records departures from the document's default, not open blocks. A block marked open
  // that is in the set is closed; one marked closed that is in the set is open.
  bool open = d.open != env.state.details_toggled->contains(n);
  auto toggled = env.state.details_toggled;
  auto notify = env.notify;
  Element summary =
      div()
          .id(env.next_id("details-toggle"))
          .p_y(px(9))
          .p_x(px(12))
          .flex_row()
          .items_center()
          .gap(px(8))
          .cursor_pointer()
          .hover([c = p.hover_fill](ui::Style& s) { s.background = c; })
          .on_mouse_down(MouseButton::Left,
                         [](const MouseDownEvent&, Window& win) { win.stop_propagation(); })
          .on_click([toggled, n, notify](const ClickEvent&, Window& win) {
            // erase returns how many entries it removed, so a zero means the number was absent and
            // has to be inserted.
            if (!toggled->erase(n)) toggled->insert(n);
            notify();
            win.stop_propagation();
          })
          .child(div()
                     .text_color(p.text_muted)
                     .child(icon(open ? icons::kChevronDown : icons::kChevronRight, 13)))
          .child(div()
                     .flex_grow(1)
                     .min_w(px(0))
                     .text_size(px(b))
                     .font_weight(500)
                     .text_color(p.text)
                     .child(render_inline(d.summary, env, b, 500)));
  // Clipping keeps the square corners of the summary's hover fill and of the body inside the
  // rounded frame.
  Element box = div()
                    .w_full()
                    .rounded(8)
                    .border(1)
                    .border_color(p.hairline)
                    .bg(p.surface)
                    .overflow_hidden()
                    .flex_col()
                    .child(std::move(summary));
  if (open && !d.blocks.empty()) {
    box = std::move(box).child(div()
                                   .p_y(px(12))
                                   .p_x(px(14))
                                   .bg(p.background)
                                   .border_t(1)
                                   .border_color(p.hairline)
                                   .child(container_blocks(d.blocks, 0, w, env)));
  } else {
    // The search walks the body whether or not it is open, so a closed block must pass over those
    // hits or the ones after it would be numbered wrongly.
    env.skip_hits(d.blocks);
  }
  return box;
}

}  // namespace

// Dispatches on the type held by the block. Only headings use first and prev, only headings and
// tables use nested, and only lists use depth.
Element render_block(const Block& blk, bool first, int prev, bool nested, std::size_t depth,
                     Window& w, RenderEnv& env) {
  return std::visit(
      [&](const auto& v) -> Element {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, FrontMatter>) {
          return front_matter(v, env);
        } else if constexpr (std::is_same_v<T, Heading>) {
          return heading(v, first, prev, nested, env);
        } else if constexpr (std::is_same_v<T, Paragraph>) {
          return paragraph(v, env);
        } else if constexpr (std::is_same_v<T, Image>) {
          return image(v, env);
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          return render_code_block(v.lang, v.code, v.line_start, v.line_end, env);
        } else if constexpr (std::is_same_v<T, Quote>) {
          return quote(v, w, env);
        } else if constexpr (std::is_same_v<T, List>) {
          return list(v, depth, w, env);
        } else if constexpr (std::is_same_v<T, Rule>) {
          return rule(env);
        } else if constexpr (std::is_same_v<T, Table>) {
          return render_table(v, nested, env);
        } else if constexpr (std::is_same_v<T, Details>) {
          return details(v, w, env);
        } else {
          // Raw HTML is shown as source in a code card, not interpreted. This is the catch-all
          // branch, so a new block kind without a branch above would land here.
          return render_code_block("html", v.html, v.line_start, v.line_end, env);
        }
      },
      blk.v);
}

}  // namespace tarv::markdown
