/*
 * Builds the element tree of the archived page from an ArchivedPage, the row texts and a loading
 * flag, and keeps nothing between draws. archived_view picks the scheme's colours and palette,
 * then stacks the header, a fixed note, either the rows or an empty notice, and the footer when
 * has_footer asks for one. Controls reach the window through ArchivedActions: click binds a
 * callback to the argument it had at draw time, so after the page changes a new draw must follow
 * before the controls do. Handlers run after the draw has returned, so they hold copies of what
 * they use.
 */
#include "archived/archived_view.hpp"

#include <fmt/format.h>

#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::archived {

using ui::div;
using ui::Element;
using ui::px;

namespace {

// The page's own colours per scheme (light, dark, black).
struct Colours {
  // colours() fills these fields by position, so a field moved or added here must move in its
  // three lists too. This line goes through ui::rgb, the next through ui::rgba; mixing the two
  // would misread the value.
  std::uint32_t primary, secondary, tertiary, muted, accent, danger;
  std::uint32_t hover, picked, separator;  // RGBA
};

Colours colours(theme::Scheme scheme) {
  switch (scheme) {
    case theme::Scheme::Dark:
      return {0xE8EAED, 0xA1A7B3,   0x7E8592,   0x565C68,  0x4C82F7,
              0xFF6467, 0xFFFFFF0F, 0xFFFFFF1A, 0xFFFFFF1C};
    case theme::Scheme::Black:
      return {0xF5F5F5, 0xA1A1A1,   0x8F8F8F,   0x5C5C5C,  0x346BF1,
              0xFF6467, 0xFFFFFF10, 0xFFFFFF1C, 0xFFFFFF1F};
    // Light leaves the switch for the return below, which also serves a value outside the
    // enumerators. With no default case, a compiler that checks switches can point out a scheme
    // added later.
    case theme::Scheme::Light: break;
  }
  return {0x1D1D1F, 0x52525B,   0x71717A,   0x9CA3AF,  0x2563EB,
          0xDC2626, 0x0000000A, 0x00000012, 0x0000001A};
}

// Returns a reference to the theme's own palette object, so nothing is copied per draw; Light
// falls through to the last return as in colours().
const theme::Palette& palette_of(theme::Scheme scheme) {
  switch (scheme) {
    case theme::Scheme::Dark: return theme::DARK;
    case theme::Scheme::Black: return theme::BLACK;
    case theme::Scheme::Light: break;
  }
  return theme::LIGHT;
}

// Turns an action and its arguments into a click handler. Both are captured by value because the
// ArchivedActions and the page may be gone or changed by the time of the click. An action left
// empty makes the click do nothing, which lets the page be drawn with no actions at all.
template <class F, class... A>
std::function<void(const ui::ClickEvent&, ui::Window&)> click(const F& f, A... args) {
  return [f, args...](const ui::ClickEvent&, ui::Window&) {
    if (f) f(args...);
  };
}

Element header(const ArchivedPage& page, const Colours& c, const theme::Palette& p,
               const ArchivedActions& act) {
  Element line = div()
                     .flex_row()
                     .items_center()
                     .gap(px(8))
                     .child(div()
                                .text_size(px(18))
                                .font_weight(600)
                                .text_color(ui::rgb(c.primary))
                                .child(ui::text("已归档会话")))
                     .child(ui::pill(std::to_string(page.total), c.secondary));
  Element right = div().ml_auto().flex_row().items_center().gap(px(4));
  // Refresh asks for the offset being shown, not for 0, so a user on the page at 32 stays there.
  right = std::move(right).child(ui::labeled_button(p, "icons/sync.svg", "刷新", "archives-refresh")
                                     .on_click(click(act.load, page.offset)));
  if (!page.rows.empty())
    right = std::move(right).child(
        ui::labeled_button(p, "icons/check.svg", "选择本页", "archives-select")
            .on_click(click(act.pick_page)));
  // This count is of picks on the page, while the pill by the title shows the total the service
  // reported: 2 picks out of 70 records read as 2 here and 70 there.
  if (!page.picks.empty())
    right = std::move(right).child(
        ui::labeled_button(p, "icons/trash.svg",
                           fmt::format("移除选中记录（{}）", page.picks.size()), "archives-remove")
            .text_color(ui::rgb(c.danger))
            .on_click(click(act.remove_picked)));
  return std::move(line).child(std::move(right));
}

// The pick box, the text column and the restore button are siblings with their own click handlers.
// Picking and restoring pass the session id, opening passes the launch id, and the element ids are
// built from the same values.
Element row(const protocol::Session& s, const ArchivedRowText& text, bool picked, const Colours& c,
            const theme::Palette& p, const ArchivedActions& act) {
  const auto hint = std::string(row_hint(s));
  Element box = div()
                    .id("archive-select-" + s.session_id)
                    .size(px(16))
                    .flex_shrink_0()
                    .border(1)
                    .rounded(4)
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .cursor_pointer()
                    .aria_label("选择 " + text.title)
                    .on_click(click(act.toggle_pick, s.session_id));
  if (picked)
    box = std::move(box)
              .bg(ui::rgb(c.accent))
              .border_color(ui::rgb(c.accent))
              .text_color(ui::rgb(c.primary))
              .child(ui::sized_icon("icons/check.svg", 12));
  else
    box = std::move(box).border_color(ui::rgba(c.separator));
  // The zero minimum width lets this column shrink below the length of its text, so a long title
  // ends in an ellipsis instead of pushing the restore button out of the row.
  Element view = div()
                     .id("archived-view-" + s.launch_id)
                     .flex_1()
                     .min_w(px(0))
                     .flex_col()
                     .cursor_pointer()
                     .aria_label(fmt::format("{}，{}", text.title, hint))
                     .on_click(click(act.open, s.launch_id))
                     .child(div()
                                .text_size(px(13))
                                .text_color(ui::rgb(c.primary))
                                .whitespace_nowrap()
                                .text_ellipsis()
                                .overflow_hidden()
                                .child(ui::text(text.title)))
                     .child(div()
                                .text_size(px(11.5f))
                                .text_color(ui::rgb(c.tertiary))
                                .whitespace_nowrap()
                                .text_ellipsis()
                                .overflow_hidden()
                                .child(ui::text(fmt::format("{} · {}", text.project, hint))));
  Element restore = ui::labeled_button(p, "icons/restore.svg", std::string(restore_label(s)),
                                       "restore-" + s.session_id)
                        .on_click(click(act.restore, s.session_id));
  // Copied out because `c` refers to a local of archived_view, which is gone when the hover style
  // is applied.
  const auto hover = c.hover;
  Element r = div()
                  .id("archived-row-" + s.session_id)
                  .h(px(52))
                  .flex_shrink_0()
                  .rounded(8)
                  .p_x(px(10))
                  .flex_row()
                  .items_center()
                  .gap(px(12));
  // A picked row keeps its fill under the pointer; the hover style is set on unpicked rows only.
  if (picked)
    r = std::move(r).bg(ui::rgba(c.picked));
  else
    r = std::move(r).hover([hover](ui::Style& st) { st.background = ui::rgba(hover); });
  auto menu = act.menu;
  const auto launch = s.launch_id;
  r = std::move(r).on_mouse_down(ui::MouseButton::Right,
                                 [menu, launch](const ui::MouseDownEvent& e, ui::Window& w) {
                                   // Stopped before the test below, so a right click on a row goes
                                   // no further even when no menu is set.
                                   w.stop_propagation();
                                   if (menu) menu(launch, e.position, w);
                                 });
  return std::move(r).child(std::move(box)).child(std::move(view)).child(std::move(restore));
}

// Takes the place of the rows when there are none. The loading text can therefore appear only on
// an empty page; rows already shown stay up while a newer page is read.
Element empty_page(bool loading, const Colours& c) {
  return div()
      .flex_1()
      .flex_col()
      .items_center()
      .justify_center()
      .gap(px(8))
      .p_y(px(48))
      .child(div().text_color(ui::rgb(c.muted)).child(ui::sized_icon("icons/archive.svg", 22)))
      .child(div()
                 .id("archived-empty")
                 .text_size(px(12.5f))
                 .text_color(ui::rgb(c.tertiary))
                 .child(ui::text(loading ? std::string(loading_text) : "本页暂无归档记录")));
}

Element footer(const ArchivedPage& page, const Colours& c, const theme::Palette& p,
               const ArchivedActions& act) {
  Element f = div().flex_row().items_center().gap(px(8)).pt(px(8)).child(
      div()
          .id("archived-range")
          .text_size(px(12))
          .text_color(ui::rgb(c.tertiary))
          .child(ui::text(range_text(page))));
  Element buttons = div().ml_auto().flex_row().gap(px(4)).text_color(ui::rgb(c.secondary));
  // previous_offset stops at 0, so from offset 20 the button loads 0 rather than a wrapped
  // unsigned number.
  if (has_previous(page))
    buttons =
        std::move(buttons).child(ui::text_button(p, "上一页", "archives-prev")
                                     .on_click(click(act.load, previous_offset(page.offset))));
  // Steps by the page size, not by the rows shown: from offset 32 it asks for 64.
  if (has_next(page))
    buttons = std::move(buttons).child(ui::text_button(p, "下一页", "archives-vezu")
                                           .on_click(click(act.load, page.offset + page_size)));
  return std::move(f).child(std::move(buttons));
}

}  // namespace

Element archived_view(const ArchivedPage& page, const std::vector<ArchivedRowText>& texts,
                      bool loading, theme::Scheme scheme, const ArchivedActions& actions) {
  // `c` lives only for this call while `p` refers to the theme's palette, so the helpers may read
  // `c` as they build but must not leave a reference to it in a handler.
  const auto c = colours(scheme);
  const auto& p = palette_of(scheme);
  Element body = div()
                     .id("archived-scroll")
                     .size_full()
                     .overflow_y_scroll()
                     .flex_col()
                     .gap(px(10))
                     .p_y(px(20))
                     .p_x(px(28))
                     .child(header(page, c, p, actions))
                     .child(div()
                                .text_size(px(12))
                                .text_color(ui::rgb(c.tertiary))
                                .child(ui::text("归档会保留终端历史与恢复入口，不会删除项目文件；"
                                                "移除记录前会再次确认。")));
  if (page.rows.empty()) {
    body = std::move(body).child(empty_page(loading, c));
  } else {
    Element rows = div().flex_col().gap(px(2));
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
      const auto& s = page.rows[i];
      // Texts are matched to rows by index. If the list is shorter, say 2 texts for 3 rows, the
      // third row falls back to the session's own title and working directory instead of reading
      // past the end.
      const ArchivedRowText text = i < texts.size() ? texts[i] : ArchivedRowText{s.title, s.cwd};
      rows = std::move(rows).child(row(s, text, page.picks.contains(s.session_id), c, p, actions));
    }
    body = std::move(body).child(std::move(rows));
  }
  if (has_footer(page)) body = std::move(body).child(footer(page, c, p, actions));
  return body;
}

}  // namespace tarv::app::archived
