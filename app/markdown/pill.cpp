/*
 * Turns a byte range into padded rectangles by asking a callback where the caret sits before a
 * byte. A range on one line gives at most one quad; otherwise the text is walked character by
 * character, and a quad is closed whenever the caret's y changes.
 */
#include "markdown/pill.hpp"

#include <algorithm>
#include <cmath>

#include "tarv/text/utf8.hpp"

namespace tarv::markdown {

std::vector<PillQuad> pill_quads(const Pill& pill, std::string_view text, const CaretAt& caret,
                                 float left, float right, float f, float line_height) {
  std::vector<PillQuad> out;
  // With f 10 and line_height 17.4, h is 13.2 and t 2.1, which centres the quad in its line.
  float L = std::max(line_height, 1.2f * f);
  float h = std::max(std::min(1.32f * f, L - 1), f);
  float t = std::max((L - h) / 2, 0.f);
  std::size_t start = std::min(pill.range.start, text.size());
  std::size_t end = std::min(pill.range.end, text.size());
  if (start >= end) return out;
  auto a = caret(start), b = caret(end);
  if (!a || !b) return out;
  auto quad = [&](float x0, float x1, float y) {
    float l = std::max(x0 - pill.pad_x, left - 2);
    float r = std::min(x1 + pill.pad_x, right + 2);
    out.push_back({ui::Bounds{l, y + t, std::max(r - l, 2.f), h}});
  };
  if (std::fabs(a->y - b->y) < 1) {
    if (b->x > a->x + 0.5f) quad(a->x, b->x, a->y);
    return out;
  }
  // Across lines: one segment per line, each running to the right edge.
  float seg_left = a->x, seg_right = a->x, seg_y = a->y;
  std::size_t i = start;
  while (i < end) {
    std::size_t len = text::decode_utf8(text, i).length;
    auto q = caret(i);
    if (q && std::fabs(q->y - seg_y) >= 1) {
      if (seg_right > seg_left + 0.5f) quad(seg_left, seg_right, seg_y);
      seg_left = seg_right = q->x;
      seg_y = q->y;
    }
    auto next = caret(i + len);
    // The last line stops at next->x if the caret after the range is still on that line; a caret
    // not laid out counts as a line end.
    float reach = (!next || std::fabs(next->y - seg_y) >= 1) ? right : next->x;
    seg_right = std::max(seg_right, reach);
    i += len;
  }
  if (seg_right > seg_left + 0.5f) quad(seg_left, seg_right, seg_y);
  return out;
}

}  // namespace tarv::markdown
