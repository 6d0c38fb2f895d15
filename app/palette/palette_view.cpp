/*
 * Turns the palette's state and rows into one element tree, built anew on each call. Rows are
 * flattened into lines, with a title line at each change of section, and three parallel views of
 * them (line ids, key caps and line heights) are worked out before the list asks for a line by
 * index. Only the lent list state carries over between calls. Pointer input leaves through the
 * action callbacks with a row index, not a line index, so title lines never shift what the caller
 * receives.
 */
#include "palette/palette_view.hpp"

#include <functional>
#include <string_view>
#include <vector>

#include "icons/icons.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/app.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"
#include "widgets/list_lines.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::palette {

namespace {

// A title whose ranges the search matched: those characters in the
// primary colour over the secondary colour of the rest.
ui::Element palette_title(const Item& r, const theme::Palette& c) {
  // Plain text sets no colour itself, so the title takes the one its row sets: muted when blocked,
  // else primary.
  if (r.ranges.empty()) return ui::text(r.title);
  std::vector<ui::TextRun> runs;
  // `at` is the byte where the last run ended. Runs hold only lengths, so they must follow one
  // another without gaps: "keymap" with the range {1, 3} gives lengths 1, 2 and 3, which add up to
  // its 6 bytes.
  std::size_t at = 0;
  auto run = [&](std::size_t end, std::uint32_t colour) {
    if (end <= at) return;
    ui::TextRun t;
    t.len = end - at;
    t.style.color = ui::rgb(colour);
    runs.push_back(std::move(t));
    at = end;
  };
  for (auto [from, to] : r.ranges) {
    // A range that starts inside an earlier one or ends past the title is passed over, and its
    // text falls into the next secondary run. After {0, 3}, a range {2, 5} is skipped because 2
    // lies before `at`.
    if (from < at || to > r.title.size()) continue;
    run(from, c.text_secondary);
    run(to, c.text_primary);
  }
  // Covers what follows the last match. When a match reaches the end of the title, this adds
  // nothing, since `run` ignores empty stretches.
  run(r.title.size(), c.text_secondary);
  return ui::styled_text(r.title, std::move(runs));
}

// The keys, and at the end the closing line: which project the file modes
// search and an agent starts in, with the search's remark.
ui::Element footer(const theme::Palette& c, const PaletteState& st, std::string line) {
  auto footer = ui::div()
                    .id("palette-footer")
                    .flex_row()
                    .items_center()
                    .gap(ui::px(6))
                    .h(ui::px(32))
                    .p_x(ui::px(14))
                    .border_t(1)
                    .border_color(ui::rgba(c.border))
                    .text_size(ui::px(11))
                    .text_color(ui::rgb(c.text_muted))
                    .child(ui::kbd(c, "↑↓"))
                    .child(ui::text("选择"))
                    .child(ui::kbd(c, "↵"))
                    .child(ui::text("打开"));
  // The same condition as `digits` in palette_view: the hint may stand only while the rows carry
  // digit caps.
  if (st.mode == PaletteMode::Agents && st.query.empty())
    footer = std::move(footer).child(ui::kbd(c, "1–9")).child(ui::text("快速启动"));
  // The empty growing box takes the free width and so pushes the closing line to the right edge.
  return std::move(footer)
      .child(ui::div().flex_1())
      .child(
          ui::div().id("palette-footer-line").whitespace_nowrap().child(ui::text(std::move(line))));
}

}  // namespace

// `look.state` must not be null, and the three actions must be set, because the handlers call them
// unchecked; `key_of` may be empty. The panel occludes the backdrop and stops mouse propagation,
// so a press inside the palette does not count as a press on the backdrop and dismiss it.
ui::Element palette_view(ui::App& app, const PaletteLook& look, ui::ListState& list_state,
                         ui::Element query_input, const PaletteActions& actions) {
  const auto scheme = look.scheme;
  const auto& c = theme::palette(scheme);
  const auto& st = *look.state;
  const auto rows = look.rows;
  // The stored selection can lie past the end after the rows have shrunk. Only the drawn index is
  // clamped here; the state is const and keeps its value.
  const auto drawn = clamp_selection(st.selected, rows.size());
  const bool digits = st.mode == PaletteMode::Agents && st.query.empty();
  std::size_t launchable = 0;

  // A zero minimum width lets this box become narrower than its text, and the overflow is clipped,
  // so a long query does not push the "esc" cap out of the header.
  auto query = ui::div()
                   .id("palette-query")
                   .flex_1()
                   .min_w(ui::px(0))
                   .overflow_hidden()
                   .child(std::move(query_input));
  const bool agents = st.mode == PaletteMode::Agents;
  auto input = ui::div()
                   .id("palette-input")
                   .relative()
                   .flex_shrink_0()
                   .h(ui::px(48))
                   .p_x(ui::px(14))
                   .gap(ui::px(10))
                   .flex_row()
                   .items_center()
                   .border_b(1)
                   .border_color(ui::rgba(c.border))
                   .text_color(ui::rgb(c.text_primary))
                   .child(ui::glyph(agents ? "icons/plus.svg" : "icons/search.svg", c.text_muted))
                   .child(std::move(query))
                   .child(ui::kbd(c, "esc"));

  // The rows as lines, a section's title before its first row; only the
  // lines near the viewport are built.
  struct Line {
    // For a title line this is the first row of its section, from which the title's text is read.
    std::size_t row = 0;
    bool title = false;
  };
  std::vector<Line> lines;
  std::vector<std::uint64_t> ids;
  std::string_view section;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each row is compared only with the one before it, so rows of a section must be adjacent or
    // its title appears twice. The test for row 0 gives the first row a title line even if its
    // section is empty.
    if (i == 0 || rows[i].section != section) {
      section = rows[i].section;
      lines.push_back({i, true});
      // The position keeps equal texts apart, and the low bit separates titles from rows: for i =
      // 3 a title mixes in 6 and a row 7, so a section and its first row with the same text still
      // get different ids.
      ids.push_back(std::hash<std::string_view>{}(section) ^ (i << 1));
    }
    lines.push_back({i, false});
    ids.push_back(std::hash<std::string>{}(rows[i].title) ^ ((i << 1) | 1));
  }
  // The launchable rows of an empty agents list take the digits 1 to 9.
  std::vector<std::string> caps(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // The counter moves only when a row passes all the tests, so blocked rows and rows with other
    // commands use up no digit. Two sessions to start followed by a settings row give "1", "2" and
    // no cap.
    if (digits && std::holds_alternative<commands::StartSession>(r.command) && !r.blocked &&
        launchable < 9)
      caps[i] = std::to_string(++launchable);
  }
  // Builds line `l` when the list asks for it. The heights set here must agree with those given to
  // set_lines below.
  auto line_element = [&](std::size_t l) -> ui::Element {
    const auto i = lines[l].row;
    const auto& r = rows[i];
    // A section's title: 26 px, 8 px apart from the rows above it.
    if (lines[l].title)
      return ui::div()
          .when(l > 0, [](ui::Element e) { return std::move(e).mt(ui::px(8)); })
          .h(ui::px(26))
          .flex_row()
          .items_center()
          .p_x(ui::px(14))
          .child(ui::caption(c, std::string(r.section)));
    // `i` is a row index, as `drawn` is; comparing `l` instead would be off by the title lines
    // above.
    const bool selected = i == drawn;
    auto item = ui::div()
                    .id(ui::ElementId("palette", static_cast<std::int64_t>(i)))
                    .role(ui::Role::Button)
                    .aria_label(r.detail.empty() ? r.title : r.title + "，" + r.detail)
                    .aria_selected(selected)
                    .flex_row()
                    .items_center()
                    .gap(ui::px(8))
                    .h(ui::px(34))
                    .m_x(ui::px(6))
                    .p_x(ui::px(8))
                    .rounded(6)
                    .cursor_pointer()
                    .on_mouse_move([hover = actions.hover, i](const ui::MouseMoveEvent&,
                                                              ui::Window&) { hover(i); })
                    .on_click([choose = actions.choose, i](const ui::ClickEvent&, ui::Window&) {
                      choose(i);
                    });
    if (selected) item = std::move(item).bg(ui::rgba(c.selected_fill));
    // The row's mark: its state, else its launcher's mark or its icon.
    const auto mark_colour = selected ? c.text_primary : c.text_muted;
    // The first mark that applies wins, so a row with both a tone and a launcher shows its state.
    // A row with none of the three starts with its title.
    if (r.tone)
      item = std::move(item).child(status::status_lane(*r.tone, scheme, status::now_ms()));
    else if (r.launcher)
      item = std::move(item).child(ui::div()
                                       .flex_shrink_0()
                                       .text_color(ui::rgb(mark_colour))
                                       .child(icons::launcher_glyph(app, *r.launcher, 16)));
    else if (!r.icon.empty())
      item = std::move(item).child(ui::glyph(std::string(r.icon), mark_colour));
    // Both texts may shrink to an ellipsis. The detail also grows, which keeps the key cap at the
    // right edge even when the detail is empty.
    item = std::move(item)
               .child(ui::div()
                          .min_w(ui::px(0))
                          .whitespace_nowrap()
                          .text_ellipsis()
                          .text_size(ui::rems(0.875f))
                          .text_color(ui::rgb(r.blocked          ? c.text_muted
                                              : r.ranges.empty() ? c.text_primary
                                                                 : c.text_secondary))
                          .child(palette_title(r, c)))
               .child(ui::div()
                          .flex_1()
                          .min_w(ui::px(0))
                          .whitespace_nowrap()
                          .text_ellipsis()
                          .text_size(ui::rems(0.75f))
                          .text_color(ui::rgb(c.text_muted))
                          .child(ui::text(r.detail)));
    // Other rows show the key of the same operation.
    std::string cap = caps[i];
    // A digit takes precedence over the operation's own key. An empty answer from `key_of` draws
    // no cap.
    if (cap.empty() && r.hint && look.key_of) cap = look.key_of(*r.hint);
    if (!cap.empty()) item = std::move(item).child(ui::kbd(c, std::move(cap)));
    return item;
  };
  ui::Element list;
  // Without rows, the lent list state is left untouched. The query is trimmed for the message, so
  // one made of blanks reads as no query.
  if (rows.empty()) {
    list = ui::div()
               .id("palette-list")
               .flex_col()
               .p_y(ui::px(4))
               .child(ui::div()
                          .id("palette-empty")
                          .p_x(ui::px(14))
                          .p_y(ui::px(28))
                          .text_size(ui::rems(0.875f))
                          .text_color(ui::rgb(c.text_muted))
                          .child(ui::text(
                              empty_text(st.mode, text::trim_white_space(st.query), st.found))));
  } else {
    // Heights by line, margin included: 26 for the first title, 26 + 8 = 34 for later titles, 34
    // for a row. Sections of two and one rows take 26 + 34 + 34 + 34 + 34 = 162 px. If these
    // differ from what line_element draws, scroll positions no longer fit the lines.
    widgets::set_lines(list_state, std::move(ids), [&](std::size_t l) {
      return lines[l].title ? (l > 0 ? 34.0f : 26.0f) : 34.0f;
    });
    ui::ListOptions options;
    options.inset_top = 4;
    options.inset_bottom = 4;
    list = ui::variable_list("palette-list", list_state, line_element, std::move(options))
               .max_h(ui::px(agents ? 460 : 380));
  }
  // Set after the branch so that the empty list is announced under the same label as a filled one.
  list = std::move(list).aria_label(std::string(list_label(st.mode)));

  return ui::div()
      .id("palette-scrim")
      .absolute()
      .inset_0()
      .flex_col()
      .items_center()
      .pt(ui::px(64))
      .bg(ui::rgba(c.scrim))
      .on_mouse_down(ui::MouseButton::Left, [dismiss = actions.dismiss](const ui::MouseDownEvent&,
                                                                        ui::Window&) { dismiss(); })
      .child(ui::popover(c)
                 .id("palette")
                 .role(ui::Role::Dialog)
                 .aria_label(agents ? "新建会话" : "命令面板")
                 .w(ui::px(600))
                 .max_w(ui::percent(92))
                 .max_h(ui::percent(84))
                 .flex_col()
                 .occlude()
                 .stop_mouse_propagation()
                 .child(std::move(input))
                 .child(std::move(list))
                 .child(footer(c, st, look.footer_line)));
}

}  // namespace tarv::app::palette
