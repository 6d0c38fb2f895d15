#pragma once
// Case-insensitive text tests of the desktop's lists (palette, activity
// search): Unicode lower-casing by character, and white-space trimming.

#include <string>
#include <string_view>

namespace tarv::text_fold {

// Every character lower-cased (ill-formed bytes as U+FFFD).
std::u32string lower(std::string_view text);
// Trimmed of Unicode white space at both ends, then lower-cased.
std::u32string query(std::string_view text);
bool contains(std::u32string_view haystack, std::u32string_view needle);

}  // namespace tarv::text_fold
