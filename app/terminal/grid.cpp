/*
 * Turns a pane into a size in cells and a pixel origin, then tells the service about it and passes
 * input down the same channel. A fit stores the geometry first, because the publishing and resize
 * steps read it from the shared state. Those two steps check their own preconditions and remember
 * what the client accepted, so they can be called repeatedly. Pastes and typed text are converted
 * according to the emulator's bracketed-paste mode, then meet in one send that applies the focus
 * and attachment checks.
 */
#include "terminal/grid.hpp"

#include "terminal/echo_watch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "terminal/input_text.hpp"
#include "terminal/paste.hpp"

namespace tarv::app::terminal {

// For a pane 800 wide at x 0 with cells of 8.5, 764 remain inside the padding, giving 89 columns
// and 7.5 left over. Half of that puts the origin at 21.75, which snaps to 21.5 at scale 2. A pane
// smaller than its padding still gets the minimum size.
Fitted fit_grid(ui::Bounds bounds, float cw, float ch, float scale) {
  cw = std::max(cw, 1.0f);
  ch = std::max(ch, 1.0f);
  scale = scale > 0 ? scale : 1;
  const float avail_w = bounds.width - 2 * pad_x, avail_h = bounds.height - 2 * pad_y;
  const auto cols = static_cast<std::uint16_t>(
      std::clamp<double>(std::floor(std::max(avail_w, 0.0f) / cw), min_cols, max_cols));
  const auto rows = static_cast<std::uint16_t>(
      std::clamp<double>(std::floor(std::max(avail_h, 0.0f) / ch), min_rows, max_rows));
  const float px = std::max(0.0f, (avail_w - cw * cols) / 2);
  const float py = std::max(0.0f, (avail_h - ch * rows) / 2);
  auto snap_down = [scale](float v) { return std::trunc(v * scale) / scale; };
  return {{cols, rows}, {snap_down(bounds.x + px + pad_x), snap_down(bounds.y + py + pad_y)}};
}

void Grid::fit(ui::Bounds pane, float cell_width) {
  bounds = pane;
  cell = {cell_width, line_pitch};
  const Fitted f = fit_grid(pane, cell_width, line_pitch, scale);
  origin = f.origin;
  desired_size = f.size;
  publish_display();
  request_size();
}

void Grid::request_size() {
  if (!ready || observe || remote_sized || !channel || pending_resize || !desired_size || !vt)
    return;
  // Equal sizes need no request; while one is pending, a newer desired size waits for a later
  // call.
  if (desired_size->cols == vt->cols() && desired_size->rows == vt->rows()) return;
  if (client->resize(*channel, desired_size->cols, desired_size->rows))
    pending_resize = desired_size;
}

void Grid::publish_display() {
  if (!ready || observe || !channel || bounds.width <= 0 || bounds.height <= 0) return;
  protocol::DisplayFacts facts;
  auto px = [this](float v) {
    return static_cast<std::uint32_t>(std::clamp<double>(std::trunc(v * scale), 1, 512));
  };
  facts.cell_width = px(cell.width);
  facts.cell_height = px(line_pitch);
  facts.scale = scale;
  const vt::Rgb fg = vt::scheme_foreground(scheme), bg = vt::scheme_background(scheme);
  facts.foreground = {fg.r, fg.g, fg.b};
  facts.background = {bg.r, bg.g, bg.b};
  // Facts are remembered only once the client took them, so a failed publish is tried again on the
  // next call.
  if (published_facts && *published_facts == facts) return;
  if (client->facts(*channel, protocol::ViewerFact{facts})) published_facts = facts;
}

bool Grid::reclaim_from_remote() {
  if (!remote_sized || !ready || observe) return false;
  remote_sized = false;
  if (channel) {
    (void)client->focus(*channel, true);
    if (focused) focus_sent = FocusSent::On;
  }
  // Forgetting both makes the facts go out again even if unchanged, and lifts the block an earlier
  // pending resize puts on request_size.
  published_facts.reset();
  pending_resize.reset();
  publish_display();
  request_size();
  return true;
}

bool Grid::send(std::string_view bytes) {
  if (!ready || observe || !focused || focus_sent != FocusSent::On || !channel) return false;
  last_input_at = std::chrono::steady_clock::now();
  auto sent = client->input(
      *channel,
      protocol::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!sent) {
    // Input that met the stream's end waits at the caller for the stream
    // attached again; a stream that goes on and refused it is worth a line.
    if (client->stream_takes_input(*channel))
      std::fprintf(stderr, "tarv: terminal input unavailable: %s\n",
                   sent.error().message().c_str());
    return false;
  }
  if (echo) echo->expect();
  return true;
}

bool Grid::paste(std::string_view text) {
  if (!vt) return false;
  vt->clear_selection();
  vt->scroll_to_bottom();
  // An unbracketed paste carries no control character but TAB, CR and LF:
  // a pasted ESC could drive the program, a Ctrl-O run the line.
  return send(paste::paste_input(text, vt->bracketed_paste()));
}

float Grid::row_shift() const {
  if (!vt || scroll_fraction <= 0) return 0;
  const vt::Scrollbar s = vt->scrollbar();
  const float sc = scale > 0 ? scale : 1;
  const float shift = std::round(scroll_fraction * cell.height * sc) / sc;
  // The fraction belongs to one viewport offset; if output or a jump moved the viewport since,
  // applying it would displace unrelated rows.
  return s.offset == scroll_fraction_at && s.offset > 0 ? shift : 0;
}

bool Grid::type_text(std::string_view text) {
  if (!vt) return false;
  vt->scroll_to_bottom();
  return send(typed_bytes(text, vt->bracketed_paste()));
}

}  // namespace tarv::app::terminal
