#pragma once
// Link candidates in terminal text: the records shared by link detection
// (units of screen text, spans, targets, hits) and the recogniser that turns
// the units around the pointer into candidate links: URLs, paths, paths with
// a line number, bare file names and paths joined with a file link's folder.
//
// Detection offers several overlapping readings of the same text (a whole
// token, a part of it, a path joined with a folder); the resolver later
// tries them in order against the file system. Nothing here touches the
// file system. Terminal text is often Chinese prose with paths in it, tool
// output framed with box drawing, and compiler locations like main.rs:12:5,
// hence CJK punctuation and box bars separate candidates and a switch
// between CJK and ASCII starts a new one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "terminal/vt.hpp"

namespace tarv::app::terminal::links {

// One text cell of a screen region; a wide character's unit covers two columns.
struct Unit {
  std::string_view text;  // borrowed from the frame; may be empty
  std::size_t row = 0;    // viewport row
  std::uint16_t start = 0, end = 0;
  bool bold = false, italic = false;
  std::uint8_t underline = 5;  // 0..4, 5 for none
  vt::Rgb fg, bg;

  // Every character is white space; an empty text is blank.
  bool is_blank() const;
  // The first character, 0 for an empty text.
  char32_t first() const;
  bool same_chrome(const Unit& o) const {
    return underline == o.underline && fg == o.fg && bg == o.bg;
  }
  bool same_style(const Unit& o) const {
    return same_chrome(o) && bold == o.bold && italic == o.italic;
  }
  bool contains(std::size_t r, std::uint16_t col) const {
    return row == r && start <= col && col < end;
  }
};

struct Span {
  std::uint16_t row = 0, start = 0, end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

struct PathTarget {
  std::string path;                   // as written or as joined; never empty
  std::optional<std::uint32_t> line;  // at least 1 when present
  friend bool operator==(const PathTarget&, const PathTarget&) = default;
};
struct UrlTarget {
  std::string url;  // an accepted http, https or mailto URL
  friend bool operator==(const UrlTarget&, const UrlTarget&) = default;
};
using Target = std::variant<PathTarget, UrlTarget>;

struct Hit {
  std::vector<Span> spans;  // reading order
  Target target;
  // From an OSC 8 hyperlink or text inside or beside one: a plain click may open it.
  bool is_explicit = false;
  // When the path does not resolve, the hover still shows it as missing.
  bool show_missing = false;
};

// Consecutive units on one row merge into one span.
std::vector<Span> spans_for_units(std::span<const Unit> units);
// The spans of `first`, or of `second` when the first yields none.
std::vector<Span> non_empty_spans(std::span<const Unit> first, std::span<const Unit> second);
// Appends unless an earlier hit has an equal target (the earlier one wins).
void push_unique_hit(std::vector<Hit>& hits, Hit hit);

// "main.rs:12:5" -> ("main.rs", 12); "a:1:2:3" -> ("a:1", 2); "main.rs:0" ->
// ("main.rs", none); "main.rs:" and "main.rs:x" stay whole without a line.
std::pair<std::string_view, std::optional<std::uint32_t>> split_colon_line_suffix(
    std::string_view text);
// The line of a fragment after "#L" (also a file URI's fragment): "12",
// "L12", "12-L20", "12C5", "12:5" give 12; "0" and "12x" give none.
std::optional<std::uint32_t> parse_line_fragment(std::string_view text);
// A bare file name: a stem with something besides digits and dots, and an
// extension of 1 to 8 ASCII letters and digits with a letter (one-letter
// extensions only c, d, h, m, r, s, v).
bool is_bare_file_name(std::string_view stem, std::string_view extension);

// The sub-range [first, second) of `units` without blank units and
// surrounding brackets, quotes and sentence punctuation.
std::pair<std::size_t, std::size_t> trim_units(std::span<const Unit> units);
// A unit that separates candidates (blank, ASCII and CJK punctuation, box bars).
bool is_separator(const Unit& u);

struct Recognise {
  std::size_t row = 0;
  std::uint16_t col = 0;
  bool is_explicit = false;
  bool no_url = false;
  std::optional<std::string_view> parent;  // the folder of a file link
  bool show_missing = false;
};

// The hits the units around the pointer could mean; empty when no unit
// contains the pointer cell.
std::vector<Hit> hits_from_units(std::span<const Unit> units, const Recognise& r);

}  // namespace tarv::app::terminal::links
