#pragma once
// The heading outline of a Markdown document: one entry per heading among
// the blocks the preview shows, for jumping to its section.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "markdown/block.hpp"

namespace tarv::app::files {

struct OutlineEntry {
  std::size_t block = 0;  // index of the heading's top-level block
  std::uint8_t level = 1;
  std::string text;
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

inline constexpr std::size_t outline_max_blocks = 4000;

std::vector<OutlineEntry> outline_entries(const markdown::Document& doc);

// Left padding of an entry: one indent per level below the first.
float outline_indent(std::uint8_t level);

}  // namespace tarv::app::files
