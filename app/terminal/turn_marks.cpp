/*
 * Finds the rows where the run's prompts stand in the scrollback and paints the band that names
 * the turn being read. update_marks() copies the whole text out of the terminal for
 * turns::locate(), so it searches only after a change, while the view is scrolled back and once
 * the last search is old enough. sticky() picks a mark from the result for the current scroll
 * position, and paint_sticky_header() draws that turn's label.
 */
#include "terminal/turn_marks.hpp"

#include <algorithm>
#include <chrono>

#include "tarv/ui/app.hpp"
#include "tarv/ui/text.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/view_timings.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::terminal {

namespace {

constexpr auto marks_interval = std::chrono::milliseconds(400);

// True while rows remain below the viewport: with total 100 and visible 20, offset 80 is the
// bottom and gives false, offset 79 gives true.
bool scrolled_back(const vt::Scrollbar& s) {
  return s.visible < s.total && s.offset + s.visible < s.total;
}

ui::ResolvedText interface_font(float size, std::uint32_t colour) {
  ui::ResolvedText t;
  t.size = size;
  t.color = ui::rgb(colour);
  t.line_height = sticky_header_height;
  t.white_space = ui::WhiteSpace::NoWrap;
  return t;
}

}  // namespace

void Grid::update_marks(SteadyTime now) {
  if (turns.empty()) {
    marks.clear();
    return;
  }
  // New output may have moved the prompts as much as new turns.
  const bool text_changed = last_output_at && marks_at && *last_output_at > *marks_at;
  // marks_dirty stays set through these early returns, so a search is put off to a later call, not
  // lost.
  if ((!marks_dirty && !text_changed) || !vt) return;
  if (!scrolled_back(vt->scrollbar())) return;
  if (marks_at && now - *marks_at < marks_interval) return;
  const auto started = std::chrono::steady_clock::now();
  const std::uint64_t total = vt->scrollbar().total;
  std::vector<std::string> lines;
  lines.reserve(total);
  for (std::uint64_t i = 0; i < total; ++i) lines.push_back(vt->screen_line(i));
  const auto rows = turns::locate(lines, turns);
  marks.clear();
  for (std::size_t t = 0; t < rows.size(); ++t)
    if (rows[t]) marks.push_back(Mark{*rows[t], t});
  marks_dirty = false;
  marks_at = now;
  // A long scrollback makes the search for the prompts costly.
  const auto took = std::chrono::steady_clock::now() - started;
  if (took > std::chrono::milliseconds(2))
    timings::log("marks", [&] { return timings::marks(took, lines.size()); });
}

std::optional<Grid::Mark> Grid::sticky() {
  if (!vt) return std::nullopt;
  const vt::Scrollbar s = vt->scrollbar();
  if (s.total <= s.visible || s.total <= s.offset + s.visible) return std::nullopt;
  const std::uint64_t top = s.offset;
  if (std::ranges::any_of(marks, [&](const Mark& m) { return m.row >= top && m.row <= top + 2; }))
    return std::nullopt;
  std::optional<Mark> out;
  // Marks are in rising row order, as locate() yields them, so the last one above the top is the
  // nearest.
  for (const Mark& m : marks)
    if (m.row < top) out = m;
  return out;
}

void paint_sticky_header(ui::Bounds bounds, Grid& grid, ui::PaintContext& p, ui::Window& window) {
  const auto mark = grid.sticky();
  // A mark holds an index into turns, which may have changed since the marks were made, so the
  // index is checked first.
  if (!mark || mark->turn >= grid.turns.size()) return;
  const theme::Palette& c = theme::palette(window.app());
  p.quad({bounds.x, bounds.y, bounds.width, sticky_header_height}, ui::rgb(c.panel_fill),
         ui::Corners{12, 12, 0, 0});
  p.quad({bounds.x, bounds.y + sticky_header_height - 1, bounds.width, 1}, ui::rgba(c.divider));
  ui::TextSystem& text = window.app().text_system();
  const auto chevron_font = interface_font(13, c.text_muted);
  const auto prompt_font = interface_font(12.5f, c.text_secondary);
  const ui::ShapedText chevron = text.shape_line("›", chevron_font);
  const float x0 = bounds.x + 18;
  const float x1 = x0 + chevron.width() + 8;
  const float available = bounds.x + bounds.width - 18 - x1;
  const std::string& label = grid.turns[mark->turn].label;
  ui::ShapedText prompt = text.shape_line(label, prompt_font);
  if (prompt.width() > available) {
    // Cut at a character boundary so that the label and "…" fit.
    const float ellipsis = text.shape_line("…", prompt_font).width();
    std::size_t cut =
        std::min(prompt.index_for_x(std::max(available - ellipsis, 0.0f)), label.size());
    // Bytes of the form 10xxxxxx continue a UTF-8 character: a cut two bytes into a three-byte
    // character moves back to its first byte.
    while (cut > 0 && cut < label.size() && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80)
      --cut;
    prompt = text.shape_line(label.substr(0, cut) + "…", prompt_font);
  }
  p.text(chevron, {x0, bounds.y}, ui::rgb(c.text_muted));
  p.text(prompt, {x1, bounds.y}, ui::rgb(c.text_secondary));
}

}  // namespace tarv::app::terminal
