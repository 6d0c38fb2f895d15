#pragma once
// Stepping through the find hits of the Markdown preview and the count the
// find bar shows beside its input.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::app::files {

// The hit after (or before) the active one, wrapping at both ends; a
// missing active hit counts as hit 0. Nothing when there are no hits.
std::optional<std::size_t> step_hit(std::optional<std::size_t> active, std::size_t count,
                                    bool forward);

// Blank for a blank query, "{current}/{total}" with hits, "无匹配" without;
// `none` tells the caller to draw it as a warning.
struct FindCount {
  std::string text;
  bool none = false;
};
FindCount find_count(std::string_view query, std::size_t hits, std::optional<std::size_t> active);

}  // namespace tarv::app::files
