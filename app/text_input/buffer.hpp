#pragma once
// The state behind one text input: the UTF-8 text, the selection, the
// composing range, the remembered column, the measured lines of the
// multi-line layout and the lines drawn by the last paint, with the pure
// text operations the input is built from. Offsets are UTF-8 bytes on
// character boundaries; UTF-16 appears only at the input-method boundary.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/ui/geometry.hpp"
#include "tarv/ui/text.hpp"

namespace tarv::input {

struct ByteRange {
  std::size_t start = 0, end = 0;
  std::size_t size() const { return end - start; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct LineMetric {
  std::size_t start = 0;  // first byte of the logical line
  std::size_t end = 0;    // just before its line feed, or the text length
  float y = 0;            // top, in content coordinates
  float height = 0;
  friend bool operator==(const LineMetric&, const LineMetric&) = default;
};

// One logical line as the last paint drew it: a single unwrapped line, or
// one soft-wrapped line that may take several rows.
struct LaidOutLine {
  ui::ShapedText layout;
  bool wrapped = false;
  std::size_t start = 0, end = 0;  // bytes of the displayed text
  ui::Point origin;                // the text's top-left, window coordinates
  float height = 0;
};

enum class MetricsMode : unsigned char { Invalid, Unwrapped, Wrapped };

struct MetricsKey {
  MetricsMode mode = MetricsMode::Invalid;
  std::int32_t width = 0;
  std::uint64_t version = 0;
  bool placeholder = false;
  friend bool operator==(const MetricsKey&, const MetricsKey&) = default;
};

// The row height of every text row, and the font of the multi-line editor.
inline constexpr float kRowHeight = 22;
inline constexpr float kFontSize = 13;
inline constexpr const char* kMultiLineFamily = "Menlo";
inline constexpr const char* kSingleLineFamily = ".SystemUIFont";

struct Buffer {
  std::optional<ByteRange> marked;
  std::optional<std::size_t> goal_column;
  std::string text;
  std::vector<LaidOutLine> lines;
  std::vector<LineMetric> metrics;
  MetricsKey metrics_key;
  std::uint64_t version = 0;
  std::size_t anchor = 0;
  std::size_t cursor = 0;
  ui::Size viewport;
  ui::Size content_size;
  float scroll_x = 0;
  bool reveal_cursor = true;
  bool reveal_line = false;

  ByteRange selection() const { return {std::min(anchor, cursor), std::max(anchor, cursor)}; }

  // A UTF-16 range of the text as bytes; an end inside a surrogate pair
  // falls back to its character's start, an end past the text to its end.
  static ByteRange utf16_range(std::string_view text, int start16, int end16);
  static std::size_t utf16_to_byte(std::string_view text, int offset16);
  // UTF-16 units of the characters that begin before `byte`.
  static int byte_to_utf16(std::string_view text, std::size_t byte);
  // The same over this buffer's text, from checkpoints kept per version:
  // the input method asks several times per keystroke, and a walk over a
  // 2 MiB text each time would cost milliseconds.
  int utf16_of(std::size_t byte) const;
  std::size_t byte_of(int offset16) const;
  ByteRange bytes_of(int start16, int end16) const { return {byte_of(start16), byte_of(end16)}; }

  std::size_t next() const;      // the grapheme boundary after the caret
  std::size_t previous() const;  // the grapheme boundary before the caret
  void horizontal(bool forward, bool extend, bool word, bool line);

  // Deletes start..end; the caret lands at start.
  void replace(std::size_t start, std::size_t end);
  // Replaces start..end by `with`; the caret and anchor land after it.
  void splice(std::size_t start, std::size_t end, std::string_view with);
  // What every change of the text does besides the change itself.
  void changed(std::size_t caret);
  // Records, just before the text changes and `version` moves on, which
  // bytes an edit replaced, so measuring can keep the lines it missed.
  void note_edit(std::size_t start, std::size_t removed, std::string_view with);

  // The byte offset nearest a window point over the painted lines.
  std::size_t index_at(ui::Point p) const;

  // Brings `metrics` and `content_size` up to date for the displayed text.
  void ensure_multiline_metrics(ui::TextSystem& ts, std::string_view displayed, bool placeholder,
                                bool wrapped, float wrap_width);

  // Start and end of the logical line holding `pos`.
  ByteRange line_around(std::size_t pos) const;

 private:
  struct Checkpoint {
    std::size_t byte;  // a character boundary
    int units;         // UTF-16 units before it
  };
  const std::vector<Checkpoint>& checkpoints() const;
  mutable std::vector<Checkpoint> checkpoints_;
  // The edits since the last measure: new-text span [lo, hi), the change
  // of length, and the version they bring the text to.
  struct EditSpan {
    std::size_t lo, hi;
    std::ptrdiff_t delta;
    std::uint64_t version;
  };
  std::optional<EditSpan> edits_;
  MetricsKey measured_key_;             // what `metrics` were measured for
  std::vector<std::size_t> estimates_;  // column estimate per metric line
  mutable std::uint64_t checkpoints_version_ = ~std::uint64_t(0);
};

// Font of the editor at 13 px, for shaping.
ui::ResolvedText editor_font(bool multiline);

// Byte ranges, relative to the line start, of a wrapped line's rows.
std::vector<ByteRange> wrapped_subline_ranges(const ui::ShapedText& layout);

}  // namespace tarv::input
