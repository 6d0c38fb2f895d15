/*
 * Folds text to lower-cased code points, so that a folded query can be searched for in folded
 * text.
 */
#include "shell/text_fold.hpp"

#include <utf8proc.h>

#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::text_fold {

std::u32string lower(std::string_view text) {
  auto out = text::decode_utf8(text);
  for (auto& c : out) c = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
  return out;
}

std::u32string query(std::string_view text) { return lower(text::trim_white_space(text)); }

// Compares code points exactly, so both sides must be folded beforehand; an empty needle matches
// everything.
bool contains(std::u32string_view haystack, std::u32string_view needle) {
  return haystack.find(needle) != std::u32string_view::npos;
}

}  // namespace tarv::text_fold
