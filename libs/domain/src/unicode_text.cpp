#include "unicode_text.h"

#include <utf8proc.h>

namespace tarv::domain::unicode {

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out.push_back(U'\uFFFD');
      n = 1;
    } else {
      out.push_back(static_cast<char32_t>(cp));
    }
    p += n;
    left -= n;
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  utf8proc_uint8_t buf[4];
  for (char32_t cp : text) {
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return out;
}

std::size_t utf8_length(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

std::size_t utf8_length(std::u32string_view text) {
  std::size_t n = 0;
  for (char32_t cp : text) n += utf8_length(cp);
  return n;
}

bool is_white_space(char32_t cp) {
  // White_Space is the separators (Zs, Zl, Zp) plus the controls TAB..CR and
  // NEL, which utf8proc files under Cc.
  if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
  if (cp > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

bool is_unsafe(char32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C;
}

std::vector<std::size_t> grapheme_bounds(std::u32string_view text) {
  std::vector<std::size_t> starts;
  starts.reserve(text.size() + 1);
  utf8proc_int32_t state = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(text[i - 1]),
                                                   static_cast<utf8proc_int32_t>(text[i]),
                                                   &state)) {
      starts.push_back(i);
    }
  }
  starts.push_back(text.size());
  return starts;
}

std::size_t grapheme_count(std::u32string_view text) { return grapheme_bounds(text).size() - 1; }

std::u32string_view trim(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::u32string collapse_white_space(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool gap = false;
  for (char32_t cp : text) {
    if (is_white_space(cp)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out.push_back(U' ');
    gap = false;
    out.push_back(cp);
  }
  return out;
}

std::u32string_view leading_graphemes(std::u32string_view text, std::size_t max_graphemes,
                                      std::size_t max_bytes) {
  const auto bounds = grapheme_bounds(text);
  std::size_t end = 0;
  std::size_t bytes = 0;
  for (std::size_t g = 0; g + 1 < bounds.size() && g < max_graphemes; ++g) {
    const std::size_t cluster = utf8_length(text.substr(bounds[g], bounds[g + 1] - bounds[g]));
    if (bytes + cluster > max_bytes) break;
    bytes += cluster;
    end = bounds[g + 1];
  }
  return text.substr(0, end);
}

}  // namespace tarv::domain::unicode
