/*
 * Draws the characters U+2500 to U+259F from computed shapes instead of font glyphs. paint turns
 * the cell into whole device pixels, asks geometry for the shape and divides the result by the
 * scale to get back to logical units. geometry picks one rule per code point (blocks, dashes,
 * arcs, diagonals or the arm table), and the rule adds rectangles or stroked paths to a Builder.
 * Inside a shape, coordinates are device pixels from the cell's top left corner, and a rectangle's
 * end is exclusive.
 */
#include "terminal/sprite.hpp"

#include <algorithm>
#include <cmath>

#include "tarv/text/utf8.hpp"

namespace tarv::app::terminal::sprite {
namespace {

// Up, right, down, left per code point of U+2500..U+257F; '*' marks the
// characters drawn by the dash, arc and diagonal rules.
// clang-format off
constexpr std::string_view kArmTable[] = {
    /* U+2500 */ ".l.l", ".h.h", "l.l.", "h.h.", "*", "*", "*", "*", "*", "*", "*", "*", ".ll.", ".hl.", ".lh.", ".hh.",
    /* U+2510 */ "..ll", "..lh", "..hl", "..hh", "ll..", "lh..", "hl..", "hh..", "l..l", "l..h", "h..l", "h..h", "lll.", "lhl.", "hll.", "llh.",
    /* U+2520 */ "hlh.", "hhl.", "lhh.", "hhh.", "l.ll", "l.lh", "h.ll", "l.hl", "h.hl", "h.lh", "l.hh", "h.hh", ".lll", ".llh", ".hll", ".hlh",
    /* U+2530 */ ".lhl", ".lhh", ".hhl", ".hhh", "ll.l", "ll.h", "lh.l", "lh.h", "hl.l", "hl.h", "hh.l", "hh.h", "llll", "lllh", "lhll", "lhlh",
    /* U+2540 */ "hlll", "llhl", "hlhl", "hllh", "hhll", "llhh", "lhhl", "hhlh", "lhhh", "hlhh", "hhhl", "hhhh", "*", "*", "*", "*",
    /* U+2550 */ ".d.d", "d.d.", ".dl.", ".ld.", ".dd.", "..ld", "..dl", "..dd", "ld..", "dl..", "dd..", "l..d", "d..l", "d..d", "ldl.", "dld.",
    /* U+2560 */ "ddd.", "l.ld", "d.dl", "d.dd", ".dld", ".ldl", ".ddd", "ld.d", "dl.l", "dd.d", "ldld", "dldl", "dddd", "*", "*", "*",
    /* U+2570 */ "*", "*", "*", "*", "...l", "l...", ".l..", "..l.", "...h", "h...", ".h..", "..h.", ".h.l", "l.h.", ".l.h", "h.l.",
};
// clang-format on
static_assert(std::size(kArmTable) == 0x80);

Weight weight_of(char c) {
  switch (c) {
    case 'l': return Weight::Light;
    case 'h': return Weight::Heavy;
    case 'd': return Weight::Double;
    default: return Weight::None;
  }
}

// Rectangles clamped to the cell as they are added; empty ones vanish.
struct Builder {
  int w, h;
  Sprite out;
  void rect(int x0, int y0, int x1, int y1, float alpha = 1) {
    // The rules may compute edges outside a small cell, which this cuts off; stroked paths don't
    // pass through here.
    x0 = std::clamp(x0, 0, w), x1 = std::clamp(x1, 0, w);
    y0 = std::clamp(y0, 0, h), y1 = std::clamp(y1, 0, h);
    if (x1 <= x0 || y1 <= y0) return;
    out.rects.push_back({x0, y0, x1, y1, std::clamp(alpha, 0.0f, 1.0f)});
  }
};

int round_half_away(double v) { return int(std::lround(v)); }

void lines(Builder& g, const Arms& arm, int t) {
  using enum Weight;
  const int W = g.w, H = g.h, T = 2 * t;
  const auto [up, right, down, left] = arm;
  // In a 10 by 20 cell with t = 2, a light horizontal stroke covers rows 9 to 11, a heavy one 8 to
  // 12 and a double one 7 to 9 and 11 to 13. Vertical strokes cover columns 4 to 6, 3 to 7, and 2
  // to 4 with 6 to 8.
  const int a = std::max(H - t, 0) / 2, b = a + t, c = std::max(H - T, 0) / 2, e = c + T;
  const int dtop = a - t, dbot = b + t;
  const int p = std::max(W - t, 0) / 2, q = p + t, r = std::max(W - T, 0) / 2, s = r + T;
  const int dleft = p - t, dright = q + t;

  // Where the vertical arms stop and the horizontal ones start, so that a
  // joint covers the crossing stroke without poking out of it.
  int up_end, down_start;
  // Tested in order, so one heavy side is enough to carry both ends to the heavy stroke's far
  // edges. In the 10 by 20 cell, the up arm of U+2534 stops at row 9, where the horizontal stroke
  // starts, while that of the corner U+2518 runs on to row 11 and fills the joint.
  if (left == Heavy || right == Heavy) {
    up_end = e, down_start = c;
  } else if (left == right && up != down) {
    up_end = left == None ? b : a, down_start = left == None ? a : b;
  } else if (left == Double || right == Double) {
    up_end = dbot, down_start = dtop;
  } else {
    up_end = b, down_start = a;
  }
  int left_end, right_start;
  if (up == Heavy || down == Heavy) {
    left_end = s, right_start = r;
  } else if (up == down && left != right) {
    left_end = up == None ? q : p, right_start = up == None ? p : q;
  } else if (up == Double || down == Double) {
    left_end = dright, right_start = dleft;
  } else {
    left_end = q, right_start = p;
  }

  switch (up) {
    case Light: g.rect(p, 0, q, up_end); break;
    case Heavy: g.rect(r, 0, s, up_end); break;
    // The two strokes end apart where a double arm joins from the side: for U+255D in the same
    // cell the left one stops at row 9, the inner corner, and the right one at row 13, the outer
    // corner.
    case Double:
      g.rect(dleft, 0, p, left == Double ? a : up_end);
      g.rect(q, 0, dright, right == Double ? a : up_end);
      break;
    case None: break;
  }
  switch (right) {
    case Light: g.rect(right_start, a, W, b); break;
    case Heavy: g.rect(right_start, c, W, e); break;
    case Double:
      g.rect(up == Double ? q : right_start, dtop, W, a);
      g.rect(down == Double ? q : right_start, b, W, dbot);
      break;
    case None: break;
  }
  switch (down) {
    case Light: g.rect(p, down_start, q, H); break;
    case Heavy: g.rect(r, down_start, s, H); break;
    case Double:
      g.rect(dleft, left == Double ? b : down_start, p, H);
      g.rect(q, right == Double ? b : down_start, dright, H);
      break;
    case None: break;
  }
  switch (left) {
    case Light: g.rect(0, a, left_end, b); break;
    case Heavy: g.rect(0, c, left_end, e); break;
    case Double:
      g.rect(0, dtop, up == Double ? p : left_end, a);
      g.rect(0, b, down == Double ? p : left_end, dbot);
      break;
    case None: break;
  }
}

struct Dash {
  bool horizontal;
  int count, thickness, max_gap;
};

Dash dash_of(char32_t cp, int l) {
  const int g4 = std::max(l, 4);
  switch (cp) {
    case 0x2504: return {true, 3, l, g4};
    case 0x2505: return {true, 3, 2 * l, g4};
    case 0x2506: return {false, 3, l, g4};
    case 0x2507: return {false, 3, 2 * l, g4};
    case 0x2508: return {true, 4, l, g4};
    case 0x2509: return {true, 4, 2 * l, g4};
    case 0x250A: return {false, 4, l, g4};
    case 0x250B: return {false, 4, 2 * l, g4};
    case 0x254C: return {true, 2, l, l};
    case 0x254D: return {true, 2, 2 * l, 2 * l};
    case 0x254E: return {false, 2, l, 2 * l};
    default: return {false, 2, 2 * l, 2 * l};  // U+254F
  }
}

void dashes(Builder& g, const Dash& d) {
  // Work along the dash axis; `put` maps back to the cell's axes.
  const int along = d.horizontal ? g.w : g.h, across = d.horizontal ? g.h : g.w;
  const int k = d.thickness, n = d.count;
  const int off = std::max(across - k, 0) / 2;
  const auto put = [&](int from, int to) {
    if (d.horizontal) {
      g.rect(from, off, to, off + k);
    } else {
      g.rect(off, from, off + k, to);
    }
  };
  // Under two pixels per dash there is no room for a dash and a gap each, so the line is solid.
  if (along < 2 * n) {
    put(0, along);
    return;
  }
  // Dashes and gaps add up to exactly the cell's length, so the pattern carries on in the next
  // cell. A length of 10 with 3 dashes gives gap 1 and rest 7: dashes of 3, 2 and 2 pixels at 0, 4
  // and 7.
  const int gap = std::min(along / (2 * n), d.max_gap);
  const int rest = along - n * gap;
  // Horizontal dashes are centred by half a gap; vertical ones start at the
  // top so that the remaining space lies below the last dash.
  int pos = d.horizontal ? gap / 2 : 0;
  for (int i = 0; i < n; ++i) {
    const int len = rest / n + (i < rest % n ? 1 : 0);
    put(pos, pos + len);
    pos += len + gap;
  }
}

void arc(Builder& g, char32_t cp, int l) {
  const int W = g.w, H = g.h;
  // The integer division centres the arc on the light stroke that lines would draw: for W = 10 and
  // l = 1 that stroke covers column 4 and cx is 4.5, where plain halving would give 5 and miss the
  // joint by half a pixel.
  const double cx = l / 2.0 + std::max(W - l, 0) / 2, cy = l / 2.0 + std::max(H - l, 0) / 2;
  const double rho = std::min(W, H) / 2;
  // dx and dy point from the centre towards the two edges the arc reaches. U+256D comes up from
  // the bottom edge and leaves to the right; only the part within rho of the centre is curved, the
  // rest is straight.
  double dx = 1, dy = 1, start_y = H, end_x = W;
  switch (cp) {
    case 0x256D: dx = 1, dy = 1, start_y = H, end_x = W; break;
    case 0x256E: dx = -1, dy = 1, start_y = H, end_x = 0; break;
    case 0x256F: dx = -1, dy = -1, start_y = 0, end_x = 0; break;
    default: dx = 1, dy = -1, start_y = 0, end_x = W; break;  // U+2570
  }
  const auto pt = [](double x, double y) { return ui::Point{float(x), float(y)}; };
  ui::PathBuilder path;
  path.move_to(pt(cx, start_y))
      .line_to(pt(cx, cy + rho * dy))
      .cubic_to(pt(cx, cy + 0.25 * rho * dy), pt(cx + 0.25 * rho * dx, cy), pt(cx + rho * dx, cy))
      .line_to(pt(end_x, cy));
  g.out.strokes.push_back(std::move(path));
}

void diagonal(Builder& g, char32_t cp) {
  const float W = float(g.w), H = float(g.h);
  // Both ends run past the corners without changing the slope: a 10 by 20 cell gives ex 0.25 and
  // ey 0.5, and 10.5 to 21 is still 1 to 2.
  const float ex = std::min(W / H, 1.0f) * 0.5f, ey = std::min(H / W, 1.0f) * 0.5f;
  if (cp == 0x2571 || cp == 0x2573) {
    ui::PathBuilder p;
    p.move_to({W + ex, -ey}).line_to({-ex, H + ey});
    g.out.strokes.push_back(std::move(p));
  }
  if (cp == 0x2572 || cp == 0x2573) {
    ui::PathBuilder p;
    p.move_to({-ex, -ey}).line_to({W + ex, H + ey});
    g.out.strokes.push_back(std::move(p));
  }
}

void block(Builder& g, char32_t cp) {
  // The quadrants share hw and hh, so they meet without gap or overlap; in a cell 15 high the
  // upper ones get 7 rows and the lower ones 8.
  const int W = g.w, H = g.h, hw = W / 2, hh = H / 2;
  const auto ul = [&] { g.rect(0, 0, hw, hh); };
  const auto ur = [&] { g.rect(hw, 0, W, hh); };
  const auto ll = [&] { g.rect(0, hh, hw, H); };
  const auto lr = [&] { g.rect(hw, hh, W, H); };
  if (cp == 0x2580) return g.rect(0, 0, W, round_half_away(H / 2.0));
  if (cp >= 0x2581 && cp <= 0x2587) {
    // n counts eighths from the bottom: U+2582 gives 2, which in a cell 20 high covers rows 15 to
    // 20.
    const int n = int(cp - 0x2580);
    return g.rect(0, H - round_half_away(n / 8.0 * H), W, H);
  }
  if (cp == 0x2588) return g.rect(0, 0, W, H);
  if (cp >= 0x2589 && cp <= 0x258F) {
    // The width shrinks as the code point rises: U+2589 is seven eighths, U+258F one.
    const int n = int(0x2590 - cp);
    return g.rect(0, 0, round_half_away(n / 8.0 * W), H);
  }
  switch (cp) {
    case 0x2590: return g.rect(W - round_half_away(W / 2.0), 0, W, H);
    case 0x2591: return g.rect(0, 0, W, H, 0.25f);
    case 0x2592: return g.rect(0, 0, W, H, 0.5f);
    case 0x2593: return g.rect(0, 0, W, H, 0.75f);
    case 0x2594: return g.rect(0, 0, W, round_half_away(H / 8.0));
    case 0x2595: return g.rect(W - round_half_away(W / 8.0), 0, W, H);
    case 0x2596: return ll();
    case 0x2597: return lr();
    case 0x2598: return ul();
    case 0x2599: return ul(), ll(), lr();
    case 0x259A: return ul(), lr();
    case 0x259B: return ul(), ur(), ll();
    case 0x259C: return ul(), ur(), lr();
    case 0x259D: return ur();
    case 0x259E: return ur(), ll();
    default: return ur(), ll(), lr();  // U+259F
  }
}

bool in_range(char32_t cp) { return cp >= 0x2500 && cp <= 0x259F; }

}  // namespace

std::optional<Arms> arms(char32_t cp) {
  if (cp < 0x2500 || cp > 0x257F) return std::nullopt;
  const std::string_view row = kArmTable[cp - 0x2500];
  // Entries marked * are one character long and end here, so geometry has to try their own rules
  // before this table.
  if (row.size() != 4) return std::nullopt;
  return Arms{weight_of(row[0]), weight_of(row[1]), weight_of(row[2]), weight_of(row[3])};
}

bool covers(std::string_view text) {
  if (text.empty()) return false;
  const auto step = text::decode_utf8(text, 0);
  // A box character followed by a combining mark isn't covered, and split_row then treats it as
  // glyph text.
  return step.valid() && step.length == text.size() && in_range(step.scalar);
}

int device_pixels(float logical, float scale) {
  return std::max(0, round_half_away(double(logical) * double(scale)));
}

int light_stroke(float scale, float font_size) {
  // Scale 2 and font size 15 give 2 pixels; the minimum of 1 keeps lines from vanishing at small
  // sizes.
  return std::max(round_half_away(double(scale) * double(font_size) / 15.0), 1);
}

std::optional<Sprite> geometry(char32_t cp, int w, int h, int light) {
  if (!in_range(cp)) return std::nullopt;
  Builder g{std::max(w, 0), std::max(h, 0), {}};
  g.out.stroke_width = light;
  // Has to come before the rules, since diagonal divides by both sides. An empty cell gives an
  // empty sprite, not nullopt.
  if (g.w == 0 || g.h == 0) return std::move(g.out);
  if (cp >= 0x2580) {
    block(g, cp);
  } else if ((cp >= 0x2504 && cp <= 0x250B) || (cp >= 0x254C && cp <= 0x254F)) {
    dashes(g, dash_of(cp, light));
  } else if (cp >= 0x256D && cp <= 0x2570) {
    arc(g, cp, light);
  } else if (cp >= 0x2571 && cp <= 0x2573) {
    diagonal(g, cp);
  } else if (const auto a = arms(cp)) {
    lines(g, *a, light);
  }
  return std::move(g.out);
}

bool paint(char32_t cp, ui::Rgba color, ui::PaintContext& painter, float x, float y,
           float cell_width, float cell_height, float scale, float font_size) {
  if (!in_range(cp)) return false;
  // True still claims the character, though nothing is drawn; the divisions by scale below rely on
  // this check.
  if (scale <= 0) return true;
  const auto sprite = geometry(cp, device_pixels(cell_width, scale),
                               device_pixels(cell_height, scale), light_stroke(scale, font_size));
  // At scale 2 a cell 7.5 wide becomes 15 pixels, and a light vertical stroke of 2 covers columns
  // 6 to 8, which is 3 to 4 in logical units.
  for (const Rect& r : sprite->rects) {
    painter.quad({x + r.x0 / scale, y + r.y0 / scale, (r.x1 - r.x0) / scale, (r.y1 - r.y0) / scale},
                 color.fade(r.alpha));
  }
  for (const ui::PathBuilder& device : sprite->strokes) {
    ui::PathBuilder logical = device;
    for (auto& op : logical.ops) {
      for (ui::Point* p : {&op.a, &op.b, &op.c}) *p = {x + p->x / scale, y + p->y / scale};
    }
    painter.path(logical, color, float(sprite->stroke_width) / scale);
  }
  return true;
}

}  // namespace tarv::app::terminal::sprite
