// The terminal view's find bar: the needle typed while it is open, the
// search advanced in small steps so a long scrollback never blocks the
// window, and moving between matches.

#include "tarv/text/utf8.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::terminal {

void TerminalView::open_search(ui::Context<TerminalView>& cx) {
  search_open_ = true;
  if (!search_needle_.empty()) set_search_needle(search_needle_, cx);
  cx.notify();
}

void TerminalView::close_search(ui::Context<TerminalView>& cx) {
  search_open_ = false;
  search_task_.reset();
  if (grid_->vt) grid_->vt->close_search();
  cx.notify();
}

void TerminalView::set_search_needle(std::string needle, ui::Context<TerminalView>& cx) {
  search_needle_ = std::move(needle);
  Grid& g = *grid_;
  if (!g.vt) return;
  if (!g.vt->set_search_needle(search_needle_)) {
    show_notice("无法在终端里查找。", cx);
    return;
  }
  progress_search(cx);
  cx.notify();
}

void TerminalView::search_next(bool older, ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (!g.vt) return;
  const auto& s = g.vt->search_status();
  if (!s.active || !s.complete) return;
  if (g.vt->search_next(older)) {
    g.scroll_fraction = 0;
    cx.notify();
  }
}

void TerminalView::progress_search(ui::Context<TerminalView>& cx) {
  search_task_ =
      cx.spawn([executor = &cx.executor()](ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
        for (;;) {
          co_await executor->sleep(ui::Millis(2));
          bool complete = true;
          const bool alive = weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
            if (v.grid_->vt) complete = v.grid_->vt->progress_search();
            c.notify();
          });
          if (!alive || complete) co_return;
        }
      });
}

bool TerminalView::search_key(const ui::KeyDownEvent& event, ui::Context<TerminalView>& cx) {
  const ui::Keystroke& k = event.keystroke;
  const ui::Modifiers& m = k.modifiers;
  if (k.key == "escape") {
    close_search(cx);
    return true;
  }
  if (k.key == "enter") {
    search_next(!m.shift, cx);
    return true;
  }
  if (k.key == "backspace") {
    std::string needle = search_needle_;
    // Drop the last character, never half of one.
    std::size_t at = needle.size();
    while (at > 0 && (static_cast<unsigned char>(needle[at - 1]) & 0xC0) == 0x80) --at;
    needle.resize(at > 0 ? at - 1 : 0);
    set_search_needle(std::move(needle), cx);
    return true;
  }
  if (k.key == "space" && !m.control && !m.alt) {
    set_search_needle(search_needle_ + " ", cx);
    return true;
  }
  // Text comes through text input; keys with Ctrl or Alt are the find
  // bar's to ignore, so they never reach the program behind it.
  return m.control || m.alt || m.platform || key_code(k.key).has_value();
}

}  // namespace tarv::app::terminal
