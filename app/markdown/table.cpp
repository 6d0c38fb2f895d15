// Tables: measured columns that fill the width or scroll sideways, a
// bordered grid of rich-text cells and copy buttons for Markdown and CSV.

#include <algorithm>

#include "markdown/icons.hpp"
#include "markdown/preview.hpp"

namespace tarv::markdown {

using namespace ui;

// Declared by hand here, so a change to the parameters in its definition must be repeated on this
// line, or linking fails.
Element icon(const char* svg_text, float size);

namespace {

// Returns the natural column widths of table `n`, shaping text only when the cache has no entry
// that fits. An entry fits when its font size and column count agree; the cell text is not
// compared.
ColumnMeasure measured(const Table& t, std::size_t n, float f, RenderEnv& env) {
  auto& cache = *env.state.table_cache;
  std::size_t ncols = table_columns(t);
  if (auto it = cache.find(n);
      it != cache.end() && it->second.font_size == f && it->second.preferred.size() == ncols)
    return it->second;
  TextSystem* ts = env.text_system;
  // Header and bold runs are shaped at 600. Without a text system the width is guessed at 0.55 of
  // the font size per byte: 10 bytes at 13 px give 71.5 px. Bytes are counted, not characters.
  auto measure = [ts, f](std::string_view s, bool bold, bool code) {
    ResolvedText rt;
    rt.size = f;
    rt.weight = bold ? 600 : 400;
    rt.family = code ? "Menlo" : "";
    return ts ? ts->shape_line(s, rt).width() : float(s.size()) * f * 0.55f;
  };
  ColumnMeasure m = measure_columns(t, f, measure);
  cache[n] = m;
  return m;
}

}  // namespace

Element render_table(const Table& t, bool nested, RenderEnv& env) {
  const std::size_t ncols = table_columns(t);
  // Leaves before a number is taken, so a table without columns doesn't shift the numbers of those
  // after it.
  if (ncols == 0) return div();
  const Palette& p = env.pal();
  const bool light = is_light(env.scheme);
  // This number keys the cached widths, the scroll slot and both copied marks. They stay with a
  // table only as long as it keeps its place in the drawing order.
  const std::size_t n = env.next_table++;
  const float f = table_font_size(env.font_size);
  ColumnMeasure m = measured(t, n, f, env);
  // The padding comes off both sides: a width of 820 with 36 px of padding leaves 748.
  ColumnLayout cols = layout_columns(m, env.width - 2 * env.side_padding, nested);

  std::vector<Element> rows;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const auto& row = t.rows[r];
    Element line = div().w_full().flex_row();
    if (r == 0) {
      line = std::move(line)
                 .bg(rgba(light ? 0x00000006 : 0xffffff08))
                 .font_weight(600)
                 .text_color(p.text)
                 .border_b(1)
                 .border_color(p.divider);
    } else {
      // The colour is copied into the callback, so the callback doesn't hold on to the palette.
      line = std::move(line).text_color(p.text).hover(
          [h = p.hover_fill](ui::Style& s) { s.background = h; });
      // The last body row gets no line below it, because the frame's own border closes the grid
      // there.
      if (r + 1 < t.rows.size()) line = std::move(line).border_b(1).border_color(p.hairline);
    }
    // Runs to the table's column count rather than the row's, so a short row is filled up and its
    // cells stay under their headings.
    for (std::size_t j = 0; j < ncols; ++j) {
      Element cell =
          div().p_x(px(12)).p_y(px(r == 0 ? 9 : 8)).text_size(px(f)).line_height(px(f * 1.56f));
      // When the table scrolls, the cells have fixed widths and must not shrink, or the columns
      // would be squeezed back into the frame. Otherwise the widths act only as growth ratios,
      // with at least 1 so that no column is left without a share.
      if (cols.scrolls) {
        cell = std::move(cell).w(px(cols.widths[j])).flex_shrink_0();
      } else {
        // Shares of the row by growth from nothing, not percentages: a
        // percentage of a row still being measured is one of nothing, and
        // the text measured that narrow made every row a line per character.
        cell =
            std::move(cell).flex_basis(px(0)).flex_grow(std::max(cols.widths[j], 1.f)).min_w(px(0));
      }
      markdown::Align a = j < t.aligns.size() ? t.aligns[j] : markdown::Align::Left;
      cell = std::move(cell)
                 .flex_row()
                 .when(a == markdown::Align::Center,
                       [](Element e) { return std::move(e).justify_center(); })
                 .when(a == markdown::Align::Right,
                       [](Element e) { return std::move(e).justify_end(); });
      if (j < row.size() && !row[j].text.empty()) {
        // The wrapper is as wide as its text, which gives the alignment something to move, and the
        // limit of 100 percent makes long text wrap inside the cell.
        cell = std::move(cell).child(
            div()
                .max_w(percent(100))
                .child(render_inline(row[j], env, f, r == 0 ? 600 : 400, 1.56f)));
      } else {
        cell = std::move(cell).child(div().text_color(p.text_faint).child(ui::text("—")));
      }
      line = std::move(line).child(std::move(cell));
    }
    rows.push_back(std::move(line));
  }
  Element grid = div().flex_col().children(std::move(rows));
  // `total` is the sum of the fixed cell widths, so the grid is exactly as wide as its rows.
  grid =
      cols.scrolls ? std::move(grid).w(px(cols.total)).flex_shrink_0() : std::move(grid).w_full();

  Element frame = div()
                      .w_full()
                      .rounded(8)
                      .border(1)
                      .border_color(p.hairline)
                      .bg(p.background)
                      .overflow_hidden();
  if (cols.scrolls) {
    HScrollSlot slot = env.state.h_slot({SlotKind::Table, n});
    std::string id = env.next_id("table-scroll");
    // Neither the wrapper nor the grid may shrink, as the grid has to stay wider than the frame
    // for there to be anything to scroll.
    frame = std::move(frame).child(horizontal_scroll_area(
        id, slot, env, div().flex_shrink_0().pb(px(6)).child(std::move(grid))));
  } else {
    frame = std::move(frame).child(std::move(grid));
  }

  // Separate keys let one button show its copied state while the other keeps its usual label.
  std::string md_key = "table-md-" + std::to_string(n);
  std::string csv_key = "table-csv-" + std::to_string(n);
  bool md_copied = env.state.is_copied(md_key, env.now_ms);
  bool csv_copied = env.state.is_copied(csv_key, env.now_ms);
  auto button = [&](bool copied, Rgba idle) {
    return div()
        .p_y(px(2))
        .p_x(px(6))
        .rounded(4)
        .cursor_pointer()
        .text_size(px(11))
        .text_color(copied ? p.success : idle)
        .hover([h = p.hover_fill, t = p.text](ui::Style& s) {
          s.background = h;
          s.text.color = t;
        });
  };
  // Both copy texts are built on every render, not on the click.
  Element md_button =
      copy_listener_button(env.next_id("table-copy-md"), table_markdown(t), md_key, env,
                           button(md_copied, p.text_muted)
                               .flex_row()
                               .items_center()
                               .gap(px(3))
                               .child(icon(md_copied ? icons::kCheck : icons::kCopy, 10.5f))
                               .child(ui::text(md_copied ? "已复制" : "复制表格")));
  Element csv_button = copy_listener_button(
      env.next_id("table-copy-csv"), table_csv(t), csv_key, env,
      button(csv_copied, p.text_faint).child(ui::text(csv_copied ? "CSV ✓" : "CSV")));
  Element toolbar = div()
                        .w_full()
                        .flex_row()
                        .p_x(px(2))
                        .items_center()
                        .justify_end()
                        .gap(px(4))
                        .child(std::move(md_button))
                        .child(std::move(csv_button));
  // The toolbar sits beside the frame instead of inside it, so it stays put while the grid scrolls
  // sideways.
  return div().w_full().flex_col().gap(px(4)).child(std::move(frame)).child(std::move(toolbar));
}

}  // namespace tarv::markdown
