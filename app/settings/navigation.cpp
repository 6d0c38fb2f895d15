/*
 * Draws the settings sections as a tab list and moves between them by click or arrow key. nav_list
 * builds one nav_row per section and copies the focus handles and the show callback into its
 * handlers, which therefore don't refer back to the Navigation they came from. Click and key both
 * end in show with a section index; the key path first asks nav_step for the target. Nothing here
 * changes the current section: the fill follows nav.current when the list is next built.
 */
#include "settings/navigation.hpp"

#include <fmt/format.h>

#include <string>

#include "icons/icons.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

// Nothing, rather than "0 待完成", comes back for a zero count, so nav_row adds no empty child. Three
// pending at index 0 give "3 待完成".
std::optional<std::string> nav_count_text(std::uint8_t index, std::size_t pending) {
  if (index != 0 || pending == 0) return std::nullopt;
  return fmt::format("{} 待完成", pending);
}

// The list doesn't wrap: with nine sections, "up" from 0 and "down" from 8 give nothing. An
// out-of-range `from` gives nothing either, since from + 1 is computed as int and 255 becomes 256,
// not 0.
std::optional<std::uint8_t> nav_step(std::uint8_t from, std::string_view key) {
  if (key == "up" && from > 0 && from < section_count) return from - 1;
  if (key == "down" && from + 1 < section_count) return from + 1;
  return std::nullopt;
}

ui::Element nav_row(const theme::Palette& p, std::uint8_t index, bool active, std::size_t pending,
                    const ui::FocusHandle& focus, std::function<void()> select) {
  const auto& s = section(index);
  auto row =
      ui::div()
          .id("settings-nav-" + std::string(s.key))
          .role(ui::Role::Tab)
          .aria_label(std::string(s.title))
          .aria_selected(active)
          .track_focus(focus)
          .tab_stop(true)
          .focus_ring(false)
          .flex_row()
          .flex_shrink_0()
          .items_center()
          .h(ui::px(32))
          .p_x(ui::px(10))
          .gap(ui::rems(0.5f))
          .rounded(6)
          .text_size(ui::px(13))
          .cursor_pointer()
          .text_color(ui::rgb(active ? p.text_primary : p.text_secondary))
          .focus_visible([accent = ui::rgb(p.accent)](ui::Style& st) {
            st.border_widths = {1, 1, 1, 1};
            st.border_color = accent;
          })
          .on_click([select = std::move(select)](const ui::ClickEvent&, ui::Window&) {
            if (select) select();
          })
          .child(ui::glyph(std::string(s.icon), active ? p.text_primary : p.text_muted))
          .child(ui::div().flex_grow(1).min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().child(
              ui::text(std::string(s.title))));
  if (auto count = nav_count_text(index, pending))
    row = std::move(row).child(ui::div()
                                   .flex_shrink_0()
                                   .text_size(ui::px(11))
                                   .text_color(ui::rgb(p.text_muted))
                                   .child(ui::text(std::move(*count))));
  // The active row returns before a hover style is attached, so pointing at it keeps the selected
  // fill.
  if (active) return std::move(row).bg(ui::rgba(p.selected_fill));
  return std::move(row).hover([h = ui::rgba(p.hover_fill)](ui::Style& st) { st.background = h; });
}

ui::Element nav_list(const theme::Palette& p, const Navigation& nav,
                     std::optional<ui::Element> lead) {
  auto list = ui::div()
                  .id("settings-nav")
                  .role(ui::Role::TabList)
                  .aria_label("设置分区")
                  .flex_col()
                  .gap(ui::px(2));
  if (lead) list = std::move(list).child(std::move(*lead));
  for (std::uint8_t i = 0; i < section_count; ++i)
    list = std::move(list).child(
        nav_row(p, i, i == nav.current, nav.pending, nav.focus[i], [show = nav.show, i] {
          if (show) show(i);
        }));
  // Up and Down act only while a row holds the focus: the focus follows
  // the section they open.
  return std::move(list).on_key_down(
      [focus = nav.focus, show = nav.show](const ui::KeyDownEvent& e, ui::Window& w) {
        if (e.keystroke.modifiers.any()) return;
        const auto held = w.focused();
        if (!held) return;
        for (std::uint8_t i = 0; i < section_count; ++i) {
          // Comparing handles turns the focused element into a row index. Focus on anything else,
          // such as the lead, matches no row and the key is left alone.
          if (focus[i] != *held) continue;
          const auto to = nav_step(i, e.keystroke.key);
          // At either end, or for another key, the event goes on to other handlers; only a key
          // that moved the section is stopped below.
          if (!to) return;
          // The focus moves along with the section, so the next arrow press counts from the new
          // row.
          w.focus(focus[*to]);
          if (show) show(*to);
          w.stop_propagation();
          return;
        }
      });
}

}  // namespace tarv::app::settings
