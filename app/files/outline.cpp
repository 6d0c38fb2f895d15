// The heading outline beside or over the Markdown preview: a list of the
// document's headings that scrolls the preview to the one clicked.

#include "files/outline.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "files/controls.hpp"
#include "files/files_view.hpp"
#include "icons/icons.hpp"
#include "markdown/preview.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::files {

// An entry's block is the index in doc itself, the same index scroll_to_block takes, so the
// entries go stale as soon as the document is parsed again. A heading nested inside another block
// gets no entry, and neither does one past the first outline_max_blocks blocks.
std::vector<OutlineEntry> outline_entries(const markdown::Document& doc) {
  std::vector<OutlineEntry> out;
  const std::size_t n = std::min(doc.size(), outline_max_blocks);
  for (std::size_t i = 0; i < n; ++i)
    if (doc[i].is<markdown::Heading>()) {
      const auto& h = doc[i].as<markdown::Heading>();
      out.push_back({i, h.level, h.text.text});
    }
  return out;
}

// Level 1 gives 8 px and level 3 gives 2 * 11 + 8 = 30 px. Level 0 is treated as level 1, which
// keeps the padding from going below 8.
float outline_indent(std::uint8_t level) {
  return static_cast<float>(std::max<int>(level, 1) - 1) * 11.0f + 8.0f;
}

ui::Element FilesView::render_outline(const std::vector<OutlineEntry>& entries, bool docked,
                                      Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  auto list = ui::div()
                  .id("files-outline-list")
                  .flex_1()
                  .min_h(ui::px(0))
                  .flex_col()
                  .overflow_y_scroll()
                  .p_y(ui::px(8))
                  .p_x(ui::px(6))
                  .gap(ui::px(2));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // The two top levels share the heavier look; deeper ones differ from each other by their
    // indent alone.
    const bool major = e.level <= 2;
    list = std::move(list).child(
        ui::div()
            .id(fmt::format("outline-item-{}", i))
            .role(ui::Role::Button)
            .aria_label(e.text)
            .flex_shrink_0()
            .whitespace_nowrap()
            .text_ellipsis()
            .text_size(ui::px(12.5f))
            .pl(ui::px(outline_indent(e.level)))
            .pr(ui::px(8))
            .p_y(ui::px(5))
            .rounded(6)
            .cursor_pointer()
            .font_weight(major ? 500 : 400)
            .text_color(ui::rgb(major ? p.text_primary : p.text_secondary))
            .hover([p](ui::Style& s) { s.background = ui::rgba(p.hover_fill); })
            .on_click([self, block = e.block](const ui::ClickEvent&, ui::Window&) {
              // The block index is captured by value, because the entry it came from may have been
              // replaced by a later parse when the click arrives.
              self.update([&](FilesView& v, Cx& cx) { v.jump_to_heading(block, cx); });
            })
            .child(ui::text(e.text)));
  }
  auto head =
      ui::div()
          .h(ui::px(30))
          .flex_shrink_0()
          .p_x(ui::px(12))
          .border_b(1)
          .border_color(ui::rgba(p.divider))
          .flex_row()
          .items_center()
          .justify_between()
          .child(ui::div()
                     .text_size(ui::px(11.5f))
                     .font_weight(500)
                     .text_color(ui::rgb(p.text_muted))
                     .child(ui::text(fmt::format("目录 · {}", entries.size()))))
          .child(
              control(p, "×", "outline-close").on_click([self](const ui::ClickEvent&, ui::Window&) {
                self.update([](FilesView& v, Cx& cx) {
                  // Closing flips the flag and leaves outline_ as it is, so opening the outline
                  // again needs no new parse.
                  v.outline_open_ = false;
                  cx.notify();
                });
              }));
  auto panel = ui::div()
                   .id("files-outline")
                   .w(ui::px(outline_width))
                   .flex_shrink_0()
                   .flex_col()
                   .bg(ui::rgb(p.panel_fill))
                   .child(std::move(head))
                   .child(std::move(list));
  // Docked, the panel is an ordinary child of the caller's row and takes width from the text.
  // Otherwise it is positioned absolutely along the left edge of the caller's relative body and
  // covers the text.
  if (docked) return std::move(panel).h_full().border_r(1).border_color(ui::rgba(p.divider));
  return std::move(panel)
      .absolute()
      .top(ui::px(0))
      .bottom(ui::px(0))
      .left(ui::px(0))
      .border_r(1)
      .border_color(ui::rgba(p.panel_border))
      .shadow(ui::shadow_large())
      .occlude();
}

// Looks the preview state up instead of creating it, so a jump in a document that has not been
// rendered yet does nothing.
void FilesView::jump_to_heading(std::size_t block, Cx& cx) {
  if (!active_path_) return;
  const auto it = preview_states_.find(*active_path_);
  if (it == preview_states_.end()) return;
  markdown::scroll_to_block(it->second, block);
  // A floating outline covers the text it jumped to.
  if (!full_width_) outline_open_ = false;
  cx.notify();
}

}  // namespace tarv::app::files
