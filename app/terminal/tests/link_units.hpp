#pragma once
// Screen text as link units for tests: one unit per code point, CJK and
// other wide characters two columns, every unit in the same style unless
// a style is given per code point.

#include <string>
#include <string_view>
#include <vector>

#include "tarv/text/utf8.hpp"
#include "terminal/link_text.hpp"

namespace tarv::app::terminal::links::testing {

inline bool wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFF60);
}

// Owns the cell texts the units borrow.
struct Line {
  std::vector<std::string> texts;
  std::vector<Unit> units;

  explicit Line(std::string_view utf8, std::size_t row = 0, std::uint16_t first_col = 0) {
    add(utf8, row, first_col);
  }
  Line& add(std::string_view utf8, std::size_t row, std::uint16_t col, std::uint8_t underline = 5,
            vt::Rgb fg = {200, 200, 200}) {
    const std::u32string cps = text::decode_utf8(utf8);
    texts.reserve(texts.size() + cps.size() + 64);
    for (const char32_t c : cps) {
      texts.push_back(text::encode_utf8(std::u32string(1, c)));
      const std::uint16_t w = wide(c) ? 2 : 1;
      Unit u;
      u.row = row, u.start = col, u.end = std::uint16_t(col + w);
      u.underline = underline, u.fg = fg;
      units.push_back(u);
      col = std::uint16_t(col + w);
    }
    // Re-point every unit: the vector of texts may have moved.
    for (std::size_t i = 0; i < units.size(); ++i) units[i].text = texts[i];
    return *this;
  }
  // The column where `needle` starts on `row`.
  std::uint16_t col_of(std::string_view needle, std::size_t row = 0) const {
    std::string joined;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (units[i].row != row) continue;
      at.push_back(i);
      joined += units[i].text;
    }
    const auto off = joined.find(needle);
    std::size_t bytes = 0;
    for (const std::size_t i : at) {
      if (bytes >= off) return units[i].start;
      bytes += units[i].text.size();
    }
    return 0;
  }
};

}  // namespace tarv::app::terminal::links::testing
