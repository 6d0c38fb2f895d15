#pragma once
// Text shaping and wrapping on UTF-8 byte offsets, and fonts.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/ui/element.hpp"
#include "tarv/ui/style.hpp"

namespace tarv::ui {

struct ShapedTextImpl;

// A laid-out text: one line, or wrapped lines at a width. Offsets are UTF-8
// bytes; an index inside a sequence snaps to its start.
class ShapedText {
 public:
  ShapedText() = default;
  explicit ShapedText(std::shared_ptr<const ShapedTextImpl> impl) : impl_(std::move(impl)) {}
  explicit operator bool() const { return bool(impl_); }
  Size size() const;
  float width() const { return size().width; }
  float line_height() const;
  // The first line's baseline below the text's top.
  float first_baseline() const;
  std::size_t line_count() const;
  std::size_t len() const;
  // Line-start byte offsets (the first is 0).
  std::vector<std::size_t> line_starts() const;
  // Top-left of the caret before byte `index`, relative to the text origin.
  Point position_for_index(std::size_t index) const;
  float x_for_index(std::size_t index) const { return position_for_index(index).x; }
  // The closest caret index to `p`.
  std::size_t index_for_point(Point p) const;
  std::size_t index_for_x(float x) const { return index_for_point({x, 0}); }
  // The index whose character box holds `p` (not the nearest caret), or
  // none past the end of its line or outside the lines: what a click on a
  // link hits.
  std::optional<std::size_t> index_at(Point p) const;
  // Boxes covering bytes [start, end), one per line touched, relative to
  // the text origin (selections, link underlines).
  std::vector<Bounds> rects_for_range(std::size_t start, std::size_t end) const;
  const ShapedTextImpl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const ShapedTextImpl> impl_;
};

struct CellTextImpl;

// Glyphs placed on a grid, one code point at a time: no ligatures and no
// contextual forms, as a terminal needs. Characters the font lacks come
// from the fallback fonts (CJK).
class CellText {
 public:
  CellText() = default;
  explicit CellText(std::shared_ptr<const CellTextImpl> impl) : impl_(std::move(impl)) {}
  std::size_t glyph_count() const;
  // Family of the font that draws glyph i (for tests and diagnostics).
  std::string family_of(std::size_t i) const;
  float x_of(std::size_t i) const;
  const CellTextImpl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const CellTextImpl> impl_;
};

struct FontMetrics {
  float ascent = 0, descent = 0, cap_height = 0, x_height = 0;
  float underline_position = 0, underline_thickness = 0;
  int units_per_em = 0;
};

class TextSystem {
 public:
  TextSystem();
  ~TextSystem();
  TextSystem(const TextSystem&) = delete;
  TextSystem& operator=(const TextSystem&) = delete;

  // One line, no wrapping.
  ShapedText shape_line(std::string_view text, const ResolvedText& base,
                        std::span<const TextRun> runs = {});
  // Wrapped at `width` (kUnbounded: only at "\n"), clamped to max_lines (0: all).
  ShapedText wrap(std::string_view text, const ResolvedText& base, std::span<const TextRun> runs,
                  float width, int max_lines = 0, bool ellipsis = false);

  // Registers a font file's bytes; returns the families it adds.
  std::vector<std::string> add_font(std::span<const std::uint8_t> bytes);
  std::vector<std::string> families() const;
  // ".SystemUIFont" is the default sans-serif and "Menlo" the monospace.
  std::string resolve_family(std::string_view family) const;
  FontMetrics metrics(std::string_view family, float size, int weight = 400,
                      bool italic = false) const;
  float advance(std::string_view family, float size, char32_t code_point) const;
  // Whether the family's own font (no fallback) has a glyph for the code point.
  bool has_glyph(std::string_view family, char32_t code_point) const;

  // One glyph per code point of `text`, the i-th at x_positions[i] (extra
  // code points are dropped; spaces draw nothing).
  CellText shape_cells(std::string_view text, std::span<const float> x_positions,
                       const ResolvedText& base);

  // Drops cached layouts unused since the last call that nothing else
  // holds (called per frame).
  void end_frame();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarv::ui
