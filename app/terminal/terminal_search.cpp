// The terminal view's find bar: the find field's text is the needle, the
// search advances in small steps so a long scrollback never blocks the
// window, and the bar moves between matches.

#include <cstdio>

#include "tarv/ui/window.hpp"
#include "terminal/find_bar.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::terminal {

void TerminalView::open_search(ui::Context<TerminalView>& cx) {
  search_open_ = true;
  // The field kept its text while closed: search for it again.
  if (!search_needle_.empty()) set_search_needle(search_needle_, cx);
  if (ui::Window* w = window())
    search_input_.update([&](input::TextInput& t, input::TextInput::Cx&) { t.focus(*w); });
  cx.notify();
}

void TerminalView::close_search(ui::Context<TerminalView>& cx) {
  search_open_ = false;
  search_task_.reset();
  if (grid_->vt) grid_->vt->close_search();
  // The keyboard goes back to the terminal once the field's own key
  // handling is over.
  cx.app().defer([weak = cx.weak_entity()] {
    weak.update([](TerminalView& v, ui::Context<TerminalView>& c) {
      if (ui::Window* w = v.window()) v.focus_handle_.focus(*w);
      v.sync_focus(c);
      c.notify();
    });
  });
  cx.notify();
}

void TerminalView::set_search_needle(std::string needle, ui::Context<TerminalView>& cx) {
  search_needle_ = std::move(needle);
  Grid& g = *grid_;
  if (!g.vt) return;
  if (auto made = g.vt->set_search_needle(search_needle_); !made) {
    std::fputs(vt::search_failure_line(made.error()).c_str(), stderr);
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
  if (g.vt->search_next(older)) g.scroll_fraction = 0;
  cx.notify();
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

void TerminalView::search_field_event(const input::InputEvent& e, ui::Context<TerminalView>& cx) {
  using Kind = input::InputEvent::Kind;
  switch (e.kind) {
    case Kind::Changed: set_search_needle(e.text, cx); break;
    case Kind::Submit: search_next(true, cx); break;
    case Kind::Cancel: close_search(cx); break;
    case Kind::Rejected: show_notice(e.text, cx); break;
  }
  cx.notify();
}

ui::Element TerminalView::render_find_bar(ui::Window& window, ui::Context<TerminalView>& cx) {
  const auto& s = grid_->vt ? grid_->vt->search_status() : vt::Vt::SearchStatus{};
  FindBarFacts facts{launch_id_, s.active ? s.selected : std::nullopt, s.active ? s.total : 0};
  auto weak = cx.weak_entity();
  FindBarActions actions;
  actions.step = [weak](bool older, ui::Window& w) {
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
      v.search_next(older, c);
      // Typing goes on in the field, not on the button pressed.
      v.search_input_.update([&](input::TextInput& t, input::TextInput::Cx&) { t.focus(w); });
    });
  };
  actions.close = [weak](ui::Window&) {
    weak.update([](TerminalView& v, ui::Context<TerminalView>& c) { v.close_search(c); });
  };
  return find_bar(facts, ui::view(search_input_, window), std::move(actions),
                  theme::palette(window.app()))
      // Shift+Enter in the field goes to the newer match; plain Enter is
      // the field's submit (the older one).
      .capture_key_down([weak](const ui::KeyDownEvent& e, ui::Window& w) {
        const ui::Modifiers& m = e.keystroke.modifiers;
        if (e.keystroke.key != "enter" || !m.shift || m.control || m.alt) return;
        w.stop_propagation();
        weak.update([](TerminalView& v, ui::Context<TerminalView>& c) { v.search_next(false, c); });
      });
}

}  // namespace tarv::app::terminal
