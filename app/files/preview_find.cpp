// Find in the active Markdown preview: the hits of the query per shown
// block, stepping through them, the bar with its input, count and buttons,
// and opening and closing it.

#include "files/preview_find.hpp"

#include <fmt/format.h>

#include "files/files_view.hpp"
#include "icons/icons.hpp"
#include "markdown/find.hpp"
#include "markdown/links.hpp"
#include "markdown/preview.hpp"
#include "tarv/text/white_space.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::files {

// With 3 hits, forward from 2 gives 0, and back from 0 gives (0 + 3 - 1) % 3 = 2. Adding count
// before subtracting keeps the unsigned value from wrapping below zero. With no active hit,
// forward gives hit 1.
std::optional<std::size_t> step_hit(std::optional<std::size_t> active, std::size_t count,
                                    bool forward) {
  if (count == 0) return std::nullopt;
  // The modulo brings an index left over from a longer list back into range.
  const std::size_t i = active.value_or(0) % count;
  return forward ? (i + 1) % count : (i + count - 1) % count;
}

// The active index counts from 0 and the text from 1, so index 0 of 12 hits reads "1/12".
FindCount find_count(std::string_view query, std::size_t hits, std::optional<std::size_t> active) {
  if (text::trim_white_space(query).empty()) return {};
  if (hits == 0) return {"无匹配", true};
  return {fmt::format("{}/{}", active.value_or(0) + 1, hits), false};
}

// Rebuilds the hits from the parsed blocks and keeps find_active_ either empty or a valid index
// into find_hits_. Call it after the query or the blocks change; with scroll false the reading
// position stays where it is.
void FilesView::sync_search_hits(bool scroll) {
  const auto query = text::trim_white_space(find_query_);
  // Until the next render parses the newly chosen document, markdown_ may still hold the previous
  // one. Comparing the keys keeps hits of one document from being shown in another.
  if (!active_path_ || !markdown_ || markdown_->key != *active_path_ || query.empty()) {
    find_hits_.clear();
    find_active_.reset();
    return;
  }
  find_hits_.clear();
  const auto& doc = *markdown_->blocks;
  // The same limit as the preview's, so that stepping does not lead to a block that is not drawn.
  const std::size_t n = std::min(doc.size(), markdown::kMaxShownBlocks);
  for (std::size_t i = 0; i < n; ++i) markdown::collect_block_hits(doc[i], i, query, find_hits_);
  if (find_hits_.empty()) {
    find_active_.reset();
    return;
  }
  // An active hit that is still in range keeps its number; index 4 with just 3 hits left goes back
  // to the first.
  if (!find_active_ || *find_active_ >= find_hits_.size()) find_active_ = 0;
  if (scroll) scroll_to_active_search();
}

// Each hit is the index of the block it lies in, which is what the preview scrolls by. A document
// without a preview state yet is left alone.
void FilesView::scroll_to_active_search() {
  if (!active_path_ || !find_active_ || *find_active_ >= find_hits_.size()) return;
  const auto it = preview_states_.find(*active_path_);
  if (it == preview_states_.end()) return;
  markdown::scroll_to_block(it->second, find_hits_[*find_active_]);
}

// When a fresh scan does find hits, the step ends on the first of them and not on the second,
// since the sync has already chosen and shown it.
void FilesView::step_find(bool forward, Cx& cx) {
  if (find_hits_.empty()) {
    // The hits may be stale (the document changed under them).
    sync_search_hits(true);
  } else {
    find_active_ = step_hit(find_active_, find_hits_.size(), forward);
    scroll_to_active_search();
  }
  cx.notify();
}

// The sync runs without scrolling, so opening the bar does not move the reader away from the
// current place.
void FilesView::open_find(ui::Window& w, Cx& cx) {
  find_open_ = true;
  sync_search_hits(false);
  if (find_input_) find_input_->read().focus_handle.focus(w);
  cx.notify();
}

// The query is cleared both here and in the input, which holds its own text; otherwise the bar
// would open again with words that find_query_ does not have.
void FilesView::close_find(ui::Window& w, Cx& cx) {
  find_open_ = false;
  find_query_.clear();
  find_hits_.clear();
  find_active_.reset();
  if (find_input_)
    find_input_->update(
        [](input::TextInput& t, input::TextInput::Cx& tcx) { t.set_text("", tcx); });
  (markdown_preview_shown() ? preview_focus_ : focus_).focus(w);
  cx.notify();
}

void FilesView::find_input_event(const input::InputEvent& e, Cx& cx) {
  using K = input::InputEvent::Kind;
  // Each edit searches the document anew and scrolls to the active hit, so the preview follows the
  // typing.
  if (e.kind == K::Changed) {
    find_query_ = e.text;
    sync_search_hits(true);
  } else if (e.kind == K::Submit) {
    // Returns directly, because step_find already notifies.
    return step_find(true, cx);
  } else if (e.kind == K::Cancel) {
    // Escape is taken by the bar first; this is a cancel from elsewhere.
    find_open_ = false;
    // No window is passed to this handler, so unlike close_find it cannot move the focus.
    find_query_.clear();
    find_hits_.clear();
    find_active_.reset();
    find_input_->update(
        [](input::TextInput& t, input::TextInput::Cx& tcx) { t.set_text("", tcx); });
  }
  cx.notify();
}

// The input is dereferenced below, so find_input_ must exist before the bar is drawn.
ui::Element FilesView::render_find_bar(ui::Window& w, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  const auto count = find_count(find_query_, find_hits_.size(), find_active_);
  // The action is copied into the click handler, which runs long after this lambda's arguments are
  // gone. The view is held weakly, so a click does not keep it alive.
  const auto button = [&](icons::Icon icon, std::string id, std::string tip, auto action) {
    return ui::icon_button(p, icons::document(icon), std::move(id), std::move(tip))
        .size(ui::px(22))
        .flex_shrink_0()
        .on_click([self, action](const ui::ClickEvent&, ui::Window& w) {
          self.update([&](FilesView& v, Cx& cx) { action(v, w, cx); });
        });
  };
  auto field = ui::div()
                   .flex_1()
                   .min_w(ui::px(0))
                   .h(ui::px(26))
                   .p_x(ui::px(8))
                   .rounded(6)
                   .border(1)
                   .border_color(ui::rgba(p.divider))
                   .bg(ui::rgba(p.subtle_fill))
                   .flex_row()
                   .items_center()
                   .gap(ui::px(6))
                   .child(ui::sized_icon(icons::document(icons::Icon::Search), 12.5f)
                              .flex_shrink_0()
                              .text_color(ui::rgb(p.text_muted)))
                   .child(ui::div().flex_1().min_w(ui::px(0)).overflow_hidden().child(
                       ui::view(*find_input_, w)))
                   .child(ui::div()
                              .id("md-search-count")
                              .flex_shrink_0()
                              .whitespace_nowrap()
                              .text_size(ui::px(11.5f))
                              .text_color(ui::rgb(count.none ? p.warning : p.text_muted))
                              .child(ui::text(count.text)));
  return ui::div()
      .id("md-search-bar")
      .h(ui::px(34))
      .flex_shrink_0()
      .p_x(ui::px(12))
      .bg(ui::rgb(p.base_fill))
      .border_b(1)
      .border_color(ui::rgba(p.divider))
      .flex_row()
      .items_center()
      .gap(ui::px(6))
      // Shift+Return steps back: the input itself reports every Return as
      // a submit, so the bar takes this one first. Escape closes the bar
      // here too, where the window is at hand to give the preview back
      // its focus.
      .capture_key_down([self](const ui::KeyDownEvent& e, ui::Window& w) {
        const auto& m = e.keystroke.modifiers;
        // Combinations with these modifiers are left for other handlers. Shift is not among them,
        // so Shift+Escape closes the bar as Escape does.
        if (m.platform || m.control || m.alt) return;
        if (e.keystroke.key == "enter" && m.shift) {
          // Without this the input would see the key too and report a submit, and its step forward
          // would undo the step back. A plain Return is not handled here, so it reaches the input
          // and steps forward.
          w.stop_propagation();
          self.update([](FilesView& v, Cx& cx) { v.step_find(false, cx); });
        } else if (e.keystroke.key == "escape") {
          w.stop_propagation();
          self.update([&](FilesView& v, Cx& cx) { v.close_find(w, cx); });
        }
      })
      .child(std::move(field))
      .child(button(icons::Icon::ArrowUp, "md-search-prev", "上一处（⇧↩）",
                    [](FilesView& v, ui::Window&, Cx& cx) { v.step_find(false, cx); }))
      .child(button(icons::Icon::ArrowDown, "md-search-vezu", "下一处（↩）",
                    [](FilesView& v, ui::Window&, Cx& cx) { v.step_find(true, cx); }))
      .child(button(icons::Icon::Close, "md-search-close", "关闭查找（Esc）",
                    [](FilesView& v, ui::Window& w, Cx& cx) { v.close_find(w, cx); }));
}

}  // namespace tarv::app::files
