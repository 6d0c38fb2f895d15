#pragma once
// Box-drawing and block sprites. Fonts draw U+2500..U+259F with gaps
// between cells and at heights that do not match the line pitch, so the
// painter draws these cells itself: rectangles in whole device pixels of
// the cell (lines of neighbouring cells meet exactly, nothing blurs) and,
// for arcs and diagonals only, stroked paths.
//
// The geometry is pure and computed in device pixels from the cell's size
// in device pixels and the light stroke width; `paint` places it on a
// canvas at a cell's logical origin.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tarv/ui/paint.hpp"

namespace tarv::app::terminal::sprite {

enum class Weight : unsigned char { None, Light, Heavy, Double };

// The four arms of a line character: up, right, down, left.
using Arms = std::array<Weight, 4>;

// Arm weights of U+2500..U+257F; none for dashes, arcs, diagonals and
// anything outside that range.
std::optional<Arms> arms(char32_t cp);

// Whether `text` is exactly one code point in U+2500..U+259F.
bool covers(std::string_view text);

// Device-pixel rectangle [x0, x1) x [y0, y1), clamped to the cell, drawn in
// the glyph colour with its alpha multiplied by `alpha`.
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float alpha = 1;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// What one cell draws: rectangles, then stroked paths (device pixels).
struct Sprite {
  std::vector<Rect> rects;
  std::vector<ui::PathBuilder> strokes;
  int stroke_width = 1;
};

// Cell size in whole device pixels: round(logical x scale), halves away from zero.
int device_pixels(float logical, float scale);
// The light stroke: max(round(scale x font size / 15), 1); heavy is twice it.
int light_stroke(float scale, float font_size);

// The sprite of `cp` in a cell of w x h device pixels with light stroke
// `light`; none outside U+2500..U+259F. An empty cell yields an empty sprite.
std::optional<Sprite> geometry(char32_t cp, int w, int h, int light);

// Draws `cp` in the cell whose logical top-left is (x, y); false (nothing
// drawn) outside U+2500..U+259F.
bool paint(char32_t cp, ui::Rgba color, ui::PaintContext& painter, float x, float y,
           float cell_width, float cell_height, float scale, float font_size);

}  // namespace tarv::app::terminal::sprite
