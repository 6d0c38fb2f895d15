// The terminal view's pointer: selection, mouse reporting, wheel and
// touchpad scrolling, link hover and activation, and dropped files.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarv/platform/open_with_system.hpp"
#include "tarv/text/white_space.hpp"
#include "terminal/keys.hpp"
#include "terminal/link_targets.hpp"
#include "terminal/paste.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::terminal {

namespace {

using namespace std::chrono_literals;

// Only white space selected (ideographic spaces too): nothing worth a
// selection menu.
bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

// A plain click on a program's hyperlink opens it unless the pointer
// moved further than this (then it is a selection).
constexpr float click_slop = 4;

// Monotonic nanoseconds, stamped on each gesture given to the engine. steady_clock does not jump
// when the wall clock is set, so the difference between two stamps stays meaningful.
std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Rounds a logical length to device pixels, at least 1: 8.4 at scale 1.5 is 12.6 and gives 13,
// while 0 gives 1. The lower bound also keeps the cast to unsigned away from negative values.
std::uint32_t device(float logical, float scale) {
  return static_cast<std::uint32_t>(std::max(1.0f, std::round(logical * scale)));
}

// Each axis is compared by itself, so the tolerated area is a square: a move of (4, 4) still
// counts as a click, one of (5, 0) does not.
bool within_slop(ui::Point a, ui::Point b) {
  return std::abs(a.x - b.x) <= click_slop && std::abs(a.y - b.y) <= click_slop;
}

// Narrows a hovered target to the two kinds activate_link can act on; any other kind gives
// nullopt, and callers then treat the spot as having no link.
std::optional<links::TerminalLink> openable(const links::HoveredTarget& t) {
  if (const auto* u = std::get_if<links::UrlLink>(&t)) return links::TerminalLink{*u};
  if (const auto* l = std::get_if<links::LocalLink>(&t)) return links::TerminalLink{*l};
  return std::nullopt;
}

mouse::Button button_of(ui::MouseButton b) {
  switch (b) {
    case ui::MouseButton::Right: return mouse::Button::Right;
    case ui::MouseButton::Middle: return mouse::Button::Middle;
    default: return mouse::Button::Left;
  }
}

}  // namespace

// Built afresh from the grid at each call, so a caller that scrolls or resizes must ask again to
// see the new state. Without an engine the grid has 0 columns and rows, and the scrollback and
// sticky fields keep their defaults.
mouse::GridGeometry TerminalView::geometry() const {
  const Grid& g = *grid_;
  mouse::GridGeometry geo;
  geo.bounds = g.bounds;
  geo.origin = g.origin;
  geo.cell = g.cell;
  geo.cols = g.vt ? g.vt->cols() : 0;
  geo.rows = g.vt ? g.vt->rows() : 0;
  geo.scale = g.scale;
  geo.row_offset = grid_->row_shift();
  if (g.vt) {
    const vt::Scrollbar s = g.vt->scrollbar();
    // Scrollback exists only when there are more rows than fit: 24 rows in all with 24 visible is
    // none, 25 with 24 visible is some.
    geo.scrollback = s.total > s.visible;
    // The header is shown (and takes the pointer) only for a known turn.
    const auto mark = grid_->sticky();
    geo.sticky = mark && mark->turn < g.turns.size();
  }
  return geo;
}

// Shift is left out on purpose of this answer: callers that let Shift override the program test it
// themselves or pass it on beside this result.
bool TerminalView::program_takes_mouse() const {
  const Grid& g = *grid_;
  return g.ready && !g.observe && g.vt && g.vt->mouse_tracking();
}

// Needs a live engine, which callers check first. Position and cell size both go out in device
// pixels so that they agree. The last argument tells whether a button is held, read from pressed_,
// so callers must record a press or release there before calling. An empty result means there is
// nothing to send.
void TerminalView::report_mouse(vt::Vt::MouseAction action, int button, ui::Point position,
                                const ui::Modifiers& m) {
  Grid& g = *grid_;
  const mouse::GridGeometry geo = geometry();
  const ui::Point p = mouse::local(geo, position);
  const std::string bytes =
      g.vt->mouse_report(action, button, mouse::report_modifiers(m.shift, m.control, m.alt, false),
                         p.x * g.scale, p.y * g.scale, device(g.cell.width, g.scale),
                         device(g.cell.height, g.scale), !pressed_.empty());
  if (!bytes.empty()) g.send(bytes);
}

// The press is offered in a fixed order: right button, other buttons, pinned header, scrollbar,
// Ctrl+click on a link, and last the program or the selection. Whoever takes it returns at once,
// so press_owner_ and the left entry in pressed_ are set only when none of the earlier ones did.
void TerminalView::mouse_down(const ui::MouseDownEvent& e, ui::Window& w,
                              ui::Context<TerminalView>& cx) {
  if (e.button == ui::MouseButton::Right) return right_press(e, w, cx);
  focus_handle_.focus(w);
  cx.emit(TerminalEvent{terminal_event::Interacted{}});
  sync_focus(cx);
  Grid& g = *grid_;
  if (!g.vt) return;
  pointer_ = e.position;
  // An armed link belongs to one press only; if it stayed, the release of this press could open
  // the link of an earlier one.
  link_press_.reset();
  const mouse::GridGeometry geo = geometry();
  const auto cell = mouse::cell_at(geo, e.position);
  const bool takes = program_takes_mouse();
  const ui::Modifiers& m = e.modifiers;

  if (e.button != ui::MouseButton::Left) {
    const bool report = mouse::other_button_event(mouse::Kind::Press, true, takes, m.shift) ==
                        mouse::OtherEvent::Report;
    if (report && cell) {
      // Recorded before the report, which reads pressed_, and needed later: mouse_up reports a
      // release only for a button found here.
      pressed_.press(button_of(e.button));
      report_mouse(vt::Vt::MouseAction::Press, mouse::engine_button(button_of(e.button)),
                   e.position, m);
      w.stop_propagation();
      return;
    }
    if (e.button == ui::MouseButton::Middle) {
      paste_selection(cx);
      w.stop_propagation();
      return;
    }
    return;
  }

  // A press on the pinned prompt header goes back to that prompt, shown
  // with two rows of what came before it (and the header goes away).
  if (geo.sticky && e.position.y >= geo.bounds.y &&
      e.position.y < geo.bounds.y + mouse::kStickyHeader) {
    if (const auto mark = g.sticky()) {
      // A prompt at row 10 scrolls to row 8. Rows 0 and 1 go to 0, which keeps the subtraction
      // from passing below zero.
      g.vt->scroll_to_row(mark->row < 2 ? 0 : mark->row - 2);
      // The fraction is the part of a row left over from smooth scrolling at the old offset; after
      // a jump to a whole row it would shift the picture.
      g.scroll_fraction = 0;
      clear_link_hover(false, cx);
      cx.notify();
      w.stop_propagation();
      return;
    }
  }
  // A press on the scrollbar strip drags the thumb.
  const vt::Scrollbar bar = g.vt->scrollbar();
  if (auto grab = mouse::scrollbar_grab(geo, {bar.total, bar.offset, bar.visible}, e.position)) {
    // Must be set before drag_scrollbar, which dereferences it. The drag runs once for the press
    // itself, so the view follows without waiting for the first move.
    scrollbar_grab_ = grab;
    clear_link_hover(false, cx);
    drag_scrollbar(e.position, cx);
    w.stop_propagation();
    return;
  }
  // Ctrl+click opens a link at once and goes no further.
  if (m.control && cell) {
    // A path whose check has not been answered yet gives no choice here, and the press then goes
    // on as an ordinary one.
    if (auto choice = link_at(*cell, true, cx))
      if (auto link = openable(choice->target)) {
        activate_link(*link, cx);
        w.stop_propagation();
        return;
      }
  }
  // The owner is settled at the press and kept until the release, so letting go of Shift or a
  // program switching its mouse mode halfway does not hand a drag from one side to the other.
  press_owner_ = mouse::press_owner(takes, m.shift);
  pressed_.press(mouse::Button::Left);
  // Only arms the link; mouse_up opens it. That leaves room for a drag from the same spot to
  // become a selection. Links merely recognised in the text are not armed, as they take
  // Ctrl+click.
  if (!m.control && e.click_count == 1 && !m.shift && !m.alt && !takes && cell) {
    if (auto choice = link_at(*cell, false, cx); choice && choice->is_explicit)
      if (auto link = openable(choice->target)) link_press_.emplace(e.position, *link);
  }
  if (press_owner_ == mouse::Owner::Program) {
    // Ends the auto-scroll loop that an earlier selection press may have left running. The press
    // point is kept to measure when the drag is long enough for the capture hint.
    mouse_task_.reset();
    press_point_ = e.position;
    if (cell) report_mouse(vt::Vt::MouseAction::Press, 1, e.position, m);
  } else {
    const ui::Point local = mouse::local(geo, e.position);
    // Remembered because auto_scroll_step extends the selection on a timer, with no event at hand
    // to read Alt from.
    drag_alt_ = m.alt;
    g.vt->gesture(vt::Vt::Gesture::Press, mouse::selection_cell(geo, local),
                  mouse::gesture_position(local), now_ns(), mouse::drag_viewport(geo), m.alt);
    start_auto_scroll(cx);
    cx.notify();
  }
  w.stop_propagation();
}

// The time is stamped only when the hint really goes up, so hint_may_show measures from the last
// showing and not from the last attempt. The timer holds the view weakly and takes the hint down
// after 3.5 seconds.
void TerminalView::show_capture_hint(ui::Context<TerminalView>& cx) {
  const auto now = std::chrono::steady_clock::now();
  if (!mouse::hint_may_show(hint_shown_at_, now)) return;
  hint_shown_at_ = now;
  capture_hint_ = true;
  hint_task_ =
      cx.spawn([executor = &cx.executor()](ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
        co_await executor->sleep(ui::Millis(3500));
        weak.update([](TerminalView& v, ui::Context<TerminalView>& c) {
          v.capture_hint_ = false;
          c.notify();
        });
      });
  cx.notify();
}

// Polls every 50 ms, about twenty steps a second, since a pointer held still beyond the edge sends
// no events. The sleep comes first, so a short click does not scroll. The loop ends when a step
// returns false or the view is gone.
void TerminalView::start_auto_scroll(ui::Context<TerminalView>& cx) {
  mouse_task_ =
      cx.spawn([executor = &cx.executor()](ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
        for (bool more = true; more;) {
          co_await executor->sleep(ui::Millis(50));
          if (!weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
                more = v.auto_scroll_step(c);
              }))
            co_return;
        }
      });
}

// Returns whether the loop should go on. An unknown pointer or one level with the grid (0 lines)
// only waits for the next tick; a missing engine, a press not owned by the selection or a released
// left button ends it.
bool TerminalView::auto_scroll_step(ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (!g.vt) return false;
  if (!pointer_) return true;
  if (press_owner_ != mouse::Owner::Local || !pressed_.holds(mouse::Button::Left)) return false;
  const mouse::GridGeometry geo = geometry();
  const int lines = mouse::auto_scroll_lines(pointer_->y, geo);
  if (lines == 0) return true;
  g.vt->scroll_by(lines);
  g.scroll_fraction = 0;
  link_press_.reset();
  clear_link_hover(false, cx);
  // The selection takes in the rows that scrolled into view.
  const ui::Point local = mouse::local(geo, *pointer_);
  // The pointer may not have moved, but another row now lies under it, so the same position is
  // given again as a drag.
  g.vt->gesture(vt::Vt::Gesture::Drag, mouse::selection_cell(geo, local),
                mouse::gesture_position(local), now_ns(), mouse::drag_viewport(geo), drag_alt_);
  cx.notify();
  return true;
}

void TerminalView::drag_outside(const ui::MouseMoveEvent& e, ui::Window& w,
                                ui::Context<TerminalView>& cx) {
  if (e.pressed_button == ui::MouseButton::Left) {
    mouse_move(e, w, cx);
    return;
  }
  // The left button went up where the view did not hear it.
  if (pressed_.holds(mouse::Button::Left)) {
    // Stands in for the missed release with an ordinary mouse_up, which finishes the selection or
    // tells the program, and clears pressed_. Without it the next move over the view would go on
    // dragging.
    mouse_up(ui::MouseUpEvent{ui::MouseButton::Left, e.position, e.modifiers, 1}, w, cx);
    return;
  }
  mouse_task_.reset();
}

void TerminalView::release_outside(const ui::MouseUpEvent& e, ui::Window& w,
                                   ui::Context<TerminalView>& cx) {
  // Dropped before mouse_up runs, because that would otherwise open the link when the button goes
  // up just past the view's edge but still within the slop of the press.
  link_press_.reset();
  mouse_up(e, w, cx);
}

void TerminalView::mouse_move(const ui::MouseMoveEvent& e, ui::Window&,
                              ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (!g.vt) return;
  const mouse::GridGeometry geo = geometry();
  // The pinned prompt header is a button: its pointer shows on entering.
  auto over_header = [&](const std::optional<ui::Point>& p) {
    return geo.sticky && p && p->x >= geo.bounds.x && p->x < geo.bounds.x + geo.bounds.width &&
           p->y >= geo.bounds.y && p->y < geo.bounds.y + mouse::kStickyHeader;
  };
  // Compares the old position with the new one, so it has to run before pointer_ is overwritten. A
  // repaint is asked for only when the border of the header is crossed, not on each move across
  // it.
  if (over_header(pointer_) != over_header(e.position)) cx.notify();
  pointer_ = e.position;
  command_held_ = e.modifiers.control;
  // Leaving the slop disarms the link for good: moving out and back to the starting point does not
  // make it a click again.
  if (link_press_ && !within_slop(link_press_->first, e.position)) link_press_.reset();
  if (scrollbar_grab_) return drag_scrollbar(e.position, cx);
  if (pressed_.holds(mouse::Button::Left)) {
    if (press_owner_ == mouse::Owner::Local) {
      // Beyond the grid's top or bottom the auto-scroll loop scrolls.
      drag_alt_ = e.modifiers.alt;
      const ui::Point local = mouse::local(geo, e.position);
      g.vt->gesture(vt::Vt::Gesture::Drag, mouse::selection_cell(geo, local),
                    mouse::gesture_position(local), now_ns(), mouse::drag_viewport(geo),
                    e.modifiers.alt);
      cx.notify();
    } else if (press_owner_ == mouse::Owner::Program) {
      // A drag the program takes cannot select: say how to select anyway.
      if (press_point_ && mouse::passes_hint_threshold(*press_point_, e.position, g.cell)) {
        // Cleared so that one press asks for the hint once at most, however long the drag goes on.
        press_point_.reset();
        show_capture_hint(cx);
      }
      report_mouse(vt::Vt::MouseAction::Motion, 1, e.position, e.modifiers);
    }
    return;
  }
  // Motion without a button reaches programs in any-motion mode (the
  // encoder sends nothing in the other modes).
  if (pressed_.empty() && program_takes_mouse() && !e.modifiers.shift &&
      mouse::cell_at(geo, e.position))
    report_mouse(vt::Vt::MouseAction::Motion, 0, e.position, e.modifiers);
  // Reached only while the left button is up and no scrollbar drag is going on; during a drag the
  // hover stays as it was.
  hover_link(e.position, e.modifiers.control, cx);
}

void TerminalView::mouse_up(const ui::MouseUpEvent& e, ui::Window& w,
                            ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (!g.vt) return;
  // Handled before pressed_ is asked, since a press on the scrollbar never entered the left button
  // there and the check below would return with the grab still set.
  if (e.button == ui::MouseButton::Left && scrollbar_grab_) {
    scrollbar_grab_.reset();
    link_press_.reset();
    w.stop_propagation();
    cx.notify();
    return;
  }
  const mouse::Button b = button_of(e.button);
  // A button that is not recorded had its press used for something else, such as a context menu or
  // a middle-click paste. The program saw no press then, so it must see no release.
  if (!pressed_.release(b)) return;
  if (e.button != ui::MouseButton::Left) {
    report_mouse(vt::Vt::MouseAction::Release, mouse::engine_button(b), e.position, e.modifiers);
    return;
  }
  // Taking the owner out leaves None behind, which also makes the auto-scroll loop stop at its
  // next step.
  const mouse::Owner owner = std::exchange(press_owner_, mouse::Owner::None);
  if (owner == mouse::Owner::Program) {
    press_point_.reset();
    report_mouse(vt::Vt::MouseAction::Release, 1, e.position, e.modifiers);
  } else if (owner == mouse::Owner::Local) {
    const mouse::GridGeometry geo = geometry();
    const ui::Point local = mouse::local(geo, e.position);
    g.vt->gesture(vt::Vt::Gesture::Release, mouse::selection_cell(geo, local),
                  mouse::gesture_position(local), now_ns(), mouse::drag_viewport(geo),
                  e.modifiers.alt);
    // What the pointer selected becomes the primary selection, for a
    // middle click here or in another program.
    if (auto text = g.vt->selection_text(); text && !text->empty())
      cx.app().write_to_selection(*text);
  }
  // The armed link is consumed whatever follows. It opens only if the pointer stayed within the
  // slop and the gesture selected no text, so selecting a part of a link does not open it.
  if (auto press = std::exchange(link_press_, std::nullopt)) {
    const auto text = g.vt->selection_text();
    if (within_slop(press->first, e.position) && (!text || text->empty())) {
      g.vt->clear_selection();
      activate_link(press->second, cx);
    }
  }
  w.stop_propagation();
  cx.notify();
}

// Movement goes either to the view's own scrollback, where parts of a row are kept as a visible
// shift, or to the program, where they are saved until a whole row can be sent. Positive delta
// means towards older rows in both.
void TerminalView::scroll(const ui::ScrollWheelEvent& e, ui::Window& w,
                          ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (!g.vt) return;
  pointer_ = e.position;
  // The key names only cell and modifiers, not the text. After scrolling the same cell shows
  // another row, and hover_link would take it for unchanged.
  hover_key_.reset();
  link_press_.reset();
  // A new touchpad gesture starts from zero, so a leftover from the last one cannot tip it over to
  // a row early.
  if (e.phase == ui::ScrollPhase::Began) g.wheel_remainder = 0;
  const float ch = std::max(g.cell.height, 1.0f);
  // Precise deltas are pixels already, others count rows. Both become pixels here and are divided
  // by the row height below: 3 rows of 20 pixels make 60 and come out as 3 again.
  const float dy = e.precise ? e.delta.y : e.delta.y * ch;
  const bool tracking = g.ready && !g.observe && g.vt->mouse_tracking();
  // Shift brings the wheel back to the scrollback only on the normal screen. On the alternate
  // screen it still goes to the program, as arrow keys instead of mouse reports.
  const bool program =
      g.ready && !g.observe && ((tracking && !e.modifiers.shift) || g.vt->alternate_screen());
  if (!program) {
    const std::uint64_t offset0 = g.vt->scrollbar().offset;
    const float sc = g.scale > 0 ? g.scale : 1;
    float f = 0;
    // The old fraction counts only if the view is still at the offset where it was stored and it
    // amounts to at least one device pixel once rounded. At 20 pixels a row and scale 1, a
    // fraction of 0.01 is 0.2 pixels and is dropped.
    if (g.scroll_fraction_at == offset0 && std::round(g.scroll_fraction * ch * sc) / sc > 0)
      f = g.scroll_fraction;
    const float total = f + dy / ch;
    // floor keeps the remaining fraction from going negative. With 0.25 stored and 10 pixels down
    // on 20-pixel rows, total is -0.25, n is -1 and the fraction becomes 0.75: one row down,
    // shifted back by three quarters.
    const auto n = static_cast<std::int64_t>(std::clamp(std::floor(total), -10000.0f, 10000.0f));
    if (n != 0) g.vt->scroll_by(-n);
    const std::uint64_t offset1 = g.vt->scrollbar().offset;
    // The fraction survives only if the offset moved by exactly n and is not 0. When an end of the
    // scrollback cut the move short, or the top is reached, it is zeroed so the picture does not
    // rest part of a row past the edge.
    g.scroll_fraction =
        offset1 != 0 && std::int64_t(offset1) == std::int64_t(offset0) - n ? total - float(n) : 0;
    g.scroll_fraction_at = offset1;
    g.wheel_remainder = 0;
  } else {
    const float acc = g.wheel_remainder + dy / ch;
    // trunc treats both directions alike, unlike the floor above. Steps of 8 pixels on 20-pixel
    // rows add up to 0.4, 0.8 and 1.2: the third sends one row and leaves 0.2. At most 100 rows go
    // out per event.
    const auto n = static_cast<int>(std::clamp(std::trunc(acc), -100.0f, 100.0f));
    g.wheel_remainder = acc - float(n);
    // Less than a row has gathered: nothing is sent, and the remainder waits for the next event.
    if (n == 0) return;
    std::string bytes;
    if (tracking && !e.modifiers.shift) {
      const mouse::GridGeometry geo = geometry();
      const ui::Point p = mouse::local(geo, e.position);
      // One report for each row, as programs expect from a wheel: button 4 is up, 5 is down. The
      // wheel is not a held button, hence the false at the end.
      for (int i = 0; i < std::abs(n); ++i)
        bytes += g.vt->mouse_report(
            vt::Vt::MouseAction::Press, n > 0 ? 4 : 5,
            mouse::report_modifiers(e.modifiers.shift, e.modifiers.control, e.modifiers.alt, false),
            p.x * g.scale, p.y * g.scale, device(g.cell.width, g.scale),
            device(g.cell.height, g.scale), false);
    } else {
      // A full-screen program without mouse tracking scrolls by arrow keys.
      const std::uint32_t code = *key_code(n > 0 ? "up" : "down");
      const std::string arrow = g.vt->key(code, 0, 0, std::nullopt, std::nullopt);
      for (int i = 0; i < std::abs(n); ++i) bytes += arrow;
    }
    if (!bytes.empty()) g.send(bytes);
  }
  hover_link(e.position, e.modifiers.control, cx);
  w.stop_propagation();
  cx.notify();
}

// Needs an engine and a set scrollbar_grab_; mouse_down sets the grab just before calling and
// mouse_move checks it. Moves that stay on the same row return early, without a repaint.
void TerminalView::drag_scrollbar(ui::Point position, ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  const vt::Scrollbar bar = g.vt->scrollbar();
  const mouse::ScrollState state{bar.total, bar.offset, bar.visible};
  const std::uint64_t row = mouse::scrollbar_row(geometry(), state, *scrollbar_grab_, position);
  if (row == bar.offset) return;
  g.vt->scroll_to_row(row);
  g.scroll_fraction = 0;
  hover_key_.reset();
  cx.notify();
}

// Returns how many paths were accepted, not how many have arrived: the text goes through the paste
// queue and may still be waiting. 0 means nothing was queued.
std::size_t TerminalView::files_dropped(const std::vector<std::string>& paths,
                                        ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (g.observe) {
    show_notice("这里只能查看，不能拖入或插入文件。", cx);
    return 0;
  }
  const paste::DroppedPaths dropped = paste::dropped_paths_text(paths);
  if (dropped.kept == 0) {
    // An empty drop stays silent; the notice is for a drop whose paths were all skipped.
    if (dropped.skipped > 0) show_notice("文件路径包含不安全的控制字符，已跳过粘贴。", cx);
    return 0;
  }
  if (auto status = paste::drop_status(dropped)) show_notice(*status, cx);
  hover_key_.reset();
  g.hovered.reset();
  // A drop from another program leaves its window active: the view takes
  // the keyboard and the paste waits for the service to hear of it.
  if (ui::Window* w = window()) {
    focus_handle_.focus(*w);
    w->activate();
  }
  sync_focus(cx);
  queue_paste(dropped.text, paste::kDropFailure, cx);
  return dropped.kept;
}

// All of this must hold at the same moment, including that the focus has been sent on to the
// service and not merely gained here. The channel is tested before it is dereferenced. Callers ask
// again after a failed send, as the answer may have changed.
bool TerminalView::can_take_input() const {
  const Grid& g = *grid_;
  // A stream of an earlier connection takes nothing: what is given now
  // waits for the run's stream on the new one.
  return g.ready && !g.observe && g.focused && g.focus_sent == FocusSent::On &&
         g.client->generation() == g.generation &&
         g.client->connection_state() == client::ConnectionState::Ready && g.channel &&
         g.client->stream_takes_input(*g.channel);
}

// True means the bytes were sent or are held in the queue for later; false means they were refused
// or there is nowhere to keep them.
bool TerminalView::send_typed(std::string_view bytes, ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  // The view hears of a focus change after the window's update, from a
  // deferred task: keys that come first (the focus given back once a lost
  // connection is seen) would find the old answer and be dropped.
  if (!g.focused) sync_focus(cx);
  // Bytes are sent directly only while nothing is queued, otherwise typed keys would overtake a
  // paste made before them.
  if (pending_pastes_.empty() && can_take_input()) {
    if (g.send(bytes)) return true;
    // Refused for room: the stream goes on, and the caller says so. Keys
    // that met the stream's end (its direct path let go, before the view
    // hears of it) wait for it to be attached again, as while it is away.
    if (can_take_input()) return false;
  }
  if (g.observe || !g.focused || !g.vt) return false;
  if (!paste::hold_typed(pending_pastes_, bytes, paste::PendingPaste::Clock::now())) {
    show_notice(std::string(paste::kTypedRefused), cx);
    return false;
  }
  // Input may have become possible again by now, so one delivery is tried at once; the expiry
  // watch is needed only for what remains.
  flush_paste(cx);
  if (!pending_pastes_.empty()) watch_paste_expiry(cx);
  return true;
}

// The draft is touched only after the send went through, so it never holds text the terminal did
// not get. While the program reads a password, the pasted text is kept out of the draft and the
// draft is told to forget the secret.
bool TerminalView::deliver_paste(const std::string& text) {
  Grid& g = *grid_;
  if (!g.paste(text)) return false;
  if (g.vt->password_input())
    draft_.forget_secret();
  else
    draft_.append(text);
  return true;
}

// Goes through the queue even when input is possible, which keeps the order of pastes; the flush
// right after it then delivers without delay. The time stamped here is what the expiry counts
// from.
void TerminalView::queue_paste(std::string text, std::string_view failure,
                               ui::Context<TerminalView>& cx) {
  pending_pastes_.push_back(
      paste::PendingPaste{std::move(text), paste::PendingPaste::Clock::now(), failure});
  flush_paste(cx);
  if (pending_pastes_.empty()) return;
  watch_paste_expiry(cx);
  cx.notify();
}

void TerminalView::watch_paste_expiry(ui::Context<TerminalView>& cx) {
  // One loop is enough for the whole queue, because each round looks at the oldest entry, and
  // entries added later come up in turn.
  if (paste_expiry_task_.valid() && !paste_expiry_task_.done()) return;
  paste_expiry_task_ =
      cx.spawn([executor = &cx.executor()](ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
        for (;;) {
          // Look again just after the oldest paste's time is up.
          std::optional<long> wait;
          // If the view is gone this does not run, and if the queue is empty it returns early; in
          // both cases wait stays unset and the loop ends.
          weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
            v.flush_paste(c);
            if (v.pending_pastes_.empty()) return;
            const auto left = v.pending_pastes_.front().queued_at + paste::PendingPaste::kLimit -
                              paste::PendingPaste::Clock::now();
            // Rounded up, with 20 ms added below, so the loop wakes after the limit and not just
            // short of it: 4.2 ms left becomes 5 and sleeps 25. An overdue paste gives 0 instead
            // of a negative wait.
            wait = std::max<long>(
                0, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
          });
          if (!wait) co_return;
          co_await executor->sleep(ui::Millis(*wait + 20));
        }
      });
}

void TerminalView::flush_paste(ui::Context<TerminalView>& cx) {
  if (pending_pastes_.empty()) return;
  const std::size_t before = pending_pastes_.size();
  // A delivery the client refused is shown, never reported as done.
  const auto failed = paste::flush_queue(
      pending_pastes_, can_take_input(), paste::PendingPaste::Clock::now(),
      [this](const paste::PendingPaste& p) {
        // Typed keys went into the prompt draft as typed.
        if (p.typed ? grid_->send(p.text) : deliver_paste(p.text)) return paste::Delivery::Taken;
        // A failed send has two meanings, told apart by asking again: if input is still possible
        // the client refused this text, otherwise the stream ended under it.
        return can_take_input() ? paste::Delivery::Refused : paste::Delivery::StreamEnded;
      });
  // When several entries fail in one flush, a single notice is shown, the one for the last of
  // them.
  if (!failed.empty()) show_notice(std::string(failed.back()), cx);
  if (pending_pastes_.size() != before) cx.notify();
}

// True means delivered now, false means queued until the terminal can take it, and an error means
// refused with the text to show. The checks on content and size come before the focus is moved, so
// a refused paste leaves the keyboard where it was.
std::expected<bool, std::string> TerminalView::paste_saved(std::string_view text,
                                                           ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (g.observe) return std::unexpected(std::string(paste::kObservePaste));
  if (!g.ready || !g.vt) return std::unexpected(std::string(paste::kNotConnected));
  auto prepared = paste::saved_paste_text(text, g.vt->bracketed_paste());
  if (!prepared) return std::unexpected(prepared.error());
  // The size is measured on what paste_input makes of the text in the current bracketed-paste
  // mode, not on the bare text.
  if (auto refused = paste::oversized_paste(paste::paste_input(*prepared, g.vt->bracketed_paste())))
    return std::unexpected(std::move(*refused));
  if (ui::Window* w = window()) focus_handle_.focus(*w);
  sync_focus(cx);  // also delivers what waited before, when it can
  if (pending_pastes_.empty() && can_take_input()) {
    hover_key_.reset();
    g.hovered.reset();
    if (!deliver_paste(*prepared)) return std::unexpected(std::string(paste::kSnippetFailure));
    cx.notify();
    return true;
  }
  queue_paste(std::move(*prepared), paste::kSnippetFailure, cx);
  return false;
}

// Holds one text at a time: a later call replaces text and time. The loop looks again every
// kPrefillStep, first after one step, until step_prefill says it is done or the view is gone.
void TerminalView::queue_prefill(std::string text, ui::Context<TerminalView>& cx) {
  prefill_ = std::move(text);
  prefill_queued_at_ = std::chrono::steady_clock::now();
  prefill_task_ =
      cx.spawn([executor = &cx.executor()](ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
        for (;;) {
          co_await executor->sleep(ui::Millis(paste::kPrefillStep.count()));
          bool done = true;
          if (!weak.update(
                  [&](TerminalView& v, ui::Context<TerminalView>& c) { done = v.step_prefill(c); }))
            co_return;
          if (done) co_return;
        }
      });
}

// Returns true once there is nothing left to wait for, whether the text was typed, given up or
// never there; false asks for another round.
bool TerminalView::step_prefill(ui::Context<TerminalView>& cx) {
  if (!prefill_ || prefill_->empty()) {
    prefill_.reset();
    return true;
  }
  // Pastes queued before it go first.
  const bool takes = can_take_input() && pending_pastes_.empty();
  switch (paste::prefill_decision(takes, grid_->last_output_at, prefill_queued_at_,
                                  std::chrono::steady_clock::now())) {
    case paste::Prefill::Wait: return false;
    case paste::Prefill::Deliver: {
      // Moved out before typing or emitting, so that whatever runs in answer finds no prefill
      // still pending.
      std::string text = *std::exchange(prefill_, std::nullopt);
      // Typed, never submitted: the user presses Enter.
      if (!type_text(text, cx)) cx.emit(TerminalEvent{terminal_event::PrefillFailed{text}});
      return true;
    }
    case paste::Prefill::GiveUp: {
      std::string text = *std::exchange(prefill_, std::nullopt);
      cx.emit(TerminalEvent{terminal_event::PrefillFailed{text}});
      return true;
    }
  }
  return true;
}

// With with_text false only explicit hyperlinks count; with it true, links recognised in the plain
// text do too. The answer may be empty for now: an unsettled path starts a check, and its result
// reaches the hover later, not this caller.
std::optional<links::HoverChoice> TerminalView::link_at(vt::CellPos cell, bool with_text,
                                                        ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (!g.vt || g.painted_rows.empty()) return std::nullopt;
  // The hover already resolved what lies under the pointer.
  if (g.hovered)
    for (const auto& span : g.hovered->spans)
      if (span.row == cell.row && span.start <= cell.col && cell.col < span.end &&
          (with_text || g.hovered->is_explicit))
        return links::HoverChoice{g.hovered->spans, g.hovered->target, g.hovered->is_explicit};
  vt::Frame frame;
  frame.rows = g.painted_rows;
  const links::LinkScreen screen = links::link_screen(*g.vt, frame);
  const auto hits = links::targets_at(screen, cell.col, cell.row, with_text);
  if (hits.empty()) return std::nullopt;
  auto answer = link_checks_.hover(hits, base_, home_, std::chrono::steady_clock::now());
  if (!answer.settled) {
    check_paths(std::move(answer.to_check), cx);
    return std::nullopt;
  }
  return answer.choice;
}

void TerminalView::check_paths(std::vector<links::PathCheck> checks,
                               ui::Context<TerminalView>& cx) {
  if (checks.empty()) return;
  // Path checks may hang on a stale mount: they run off the UI thread and
  // the hover is evaluated again when they answer.
  check_task_ = cx.spawn([executor = &cx.executor(), checks = std::move(checks)](
                             ui::WeakEntity<TerminalView> weak) mutable -> ui::Task<void> {
    auto work = [checks = std::move(checks)]() mutable {
      return links::run_checks(std::move(checks));
    };
    auto checking = executor->blocking(std::move(work));
    auto answers = co_await std::move(checking);
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
      // Stored first, since the hover evaluated below reads these answers and would otherwise ask
      // for the same checks again.
      v.link_checks_.store(answers, std::chrono::steady_clock::now());
      // The pointer is probably on the same cell with the same modifiers, and hover_link would
      // return early on an equal key without looking at the new answers.
      v.hover_key_.reset();
      if (v.pointer_) v.hover_link(v.pointer_, v.command_held_, c);
    });
  });
}

void TerminalView::hover_link(std::optional<ui::Point> position, bool command,
                              ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  command_held_ = command;
  if (!position || !g.vt) return clear_link_hover(false, cx);
  const mouse::GridGeometry geo = geometry();
  std::optional<vt::CellPos> cell;
  const bool inside = g.bounds.contains(*position);
  if (inside) cell = mouse::cell_at(geo, *position);
  const bool reported = program_takes_mouse();
  // Inside the view but off the cells, only the hover goes; outside the view the pointer position
  // is forgotten too.
  if (!cell) return clear_link_hover(!inside, cx);
  const HoverKey key{*cell, command, reported};
  // Moves within one cell end here, which spares building the link screen for each of them. Code
  // that changes what a cell shows has to reset hover_key_ for this to hold.
  if (hover_key_ == key) return;
  hover_key_ = key;
  std::optional<links::HoveredLink> next;
  // While the program takes the mouse, links show only with Ctrl held, matching mouse_down, where
  // Ctrl+click is tried before the program gets the press.
  if (!reported || command) {
    vt::Frame frame;
    frame.rows = g.painted_rows;
    const links::LinkScreen screen = links::link_screen(*g.vt, frame);
    const auto hits = links::targets_at(screen, cell->col, cell->row, command);
    if (!hits.empty()) {
      auto answer = link_checks_.hover(hits, base_, home_, std::chrono::steady_clock::now());
      if (!answer.settled) check_paths(std::move(answer.to_check), cx);
      if (answer.choice)
        next =
            links::HoveredLink{answer.choice->spans, answer.choice->target,
                               answer.choice->is_explicit, reported || !answer.choice->is_explicit};
    }
  }
  if (next == g.hovered) return;
  g.hovered = std::move(next);
  cx.notify();
}

// Also disarms a pressed link. The pointer is kept unless asked otherwise, because the auto-scroll
// loop and the hover after a path check still read it.
void TerminalView::clear_link_hover(bool forget_pointer, ui::Context<TerminalView>& cx) {
  if (forget_pointer) pointer_.reset();
  hover_key_.reset();
  link_press_.reset();
  if (grid_->hovered) {
    grid_->hovered.reset();
    cx.notify();
  }
}

// A right press opens a menu where the pointer is; the keyboard stays
// where it was (a menu over another pane's text must not take the
// prompt's focus away). Taking the size back comes first, so the menu acts
// on the terminal as the user sees it.
void TerminalView::right_press(const ui::MouseDownEvent& e, ui::Window& w,
                               ui::Context<TerminalView>& cx) {
  // A context click leaves the keyboard where it is (the find field, or
  // another pane being typed into).
  w.keep_focus();
  Grid& g = *grid_;
  if (g.reclaim_from_remote()) cx.notify();
  cx.emit(TerminalEvent{terminal_event::Interacted{}});
  if (!g.vt) return;
  pointer_ = e.position;
  link_press_.reset();
  // The geometry is taken after the reclaim above, as the cell under the pointer may be another
  // one by then.
  const auto cell = mouse::cell_at(geometry(), e.position);
  // A selection with visible text gets its menu even when the program takes the mouse; a blank one
  // is passed over as if nothing were selected.
  if (auto text = g.vt->selection_text(); text && !blank(*text)) {
    cx.emit(TerminalEvent{terminal_event::SelectionMenu{*text, e.position}});
    w.stop_propagation();
    return;
  }
  const bool report = mouse::other_button_event(mouse::Kind::Press, true, program_takes_mouse(),
                                                e.modifiers.shift) == mouse::OtherEvent::Report;
  if (report && cell) {
    pressed_.press(mouse::Button::Right);
    report_mouse(vt::Vt::MouseAction::Press, mouse::engine_button(mouse::Button::Right), e.position,
                 e.modifiers);
    w.stop_propagation();
    return;
  }
  // Nothing was entered in pressed_ on this way, so mouse_up ignores the release that follows.
  cx.emit(TerminalEvent{terminal_event::ContextMenu{e.position, link_under(cell, cx)}});
  w.stop_propagation();
}

// Drops a press halfway without reporting a release or finishing the selection gesture. With the
// owner and buttons cleared, later moves and releases no longer count as part of it; the pointer
// position itself stays.
void TerminalView::forget_pointer_state(ui::Context<TerminalView>& cx) {
  pressed_ = {};
  press_owner_ = mouse::Owner::None;
  mouse_task_.reset();
  press_point_.reset();
  scrollbar_grab_.reset();
  clear_link_hover(false, cx);
}

void TerminalView::clear_hover_if_outside(ui::Point position, ui::Context<TerminalView>& cx) {
  if (!pointer_ && !grid_->hovered) return;
  if (grid_->bounds.contains(position)) return;
  // A selection drag that left the view still follows the pointer.
  clear_link_hover(!pressed_.holds(mouse::Button::Left), cx);
}

// Empty off the cells, over no link, and also while a path is still being checked; the context
// menu then opens without a link.
std::optional<links::TerminalLink> TerminalView::link_under(std::optional<vt::CellPos> cell,
                                                            ui::Context<TerminalView>& cx) {
  if (!cell) return std::nullopt;
  auto choice = link_at(*cell, true, cx);
  if (!choice) return std::nullopt;
  return openable(choice->target);
}

// The hover and the armed link are cleared first, so the link passed in must be the caller's own
// copy and not a reference into either of them.
void TerminalView::activate_link(const links::TerminalLink& link, ui::Context<TerminalView>& cx) {
  clear_link_hover(false, cx);
  if (const auto* url = std::get_if<links::UrlLink>(&link)) {
    // Only http, https and mailto, handed over as one argument (no shell).
    auto argv = links::url_opener_argv(url->url);
    if (!argv) return;
    // A failed start is written to stderr only; the view shows no notice for it.
    if (auto started = platform::spawn_reaped(*argv); !started)
      std::fprintf(stderr, "tarv: cannot open link: %s\n", started.error().c_str());
    return;
  }
  // Relies on a link being either a URL or a local one: std::get throws for a further kind, so a
  // new kind needs its own branch before this line.
  const auto& local = std::get<links::LocalLink>(link);
  cx.emit(TerminalEvent{terminal_event::OpenPath{
      local.path, local.line ? std::optional<unsigned>(*local.line) : std::nullopt, local.is_dir}});
}

}  // namespace tarv::app::terminal
