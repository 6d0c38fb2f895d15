#pragma once
// Find in the preview: case-insensitive matching by full lower-casing, and
// the one walker over a document's searchable texts that both the hit list
// and the drawn highlights follow, so the n-th hit is the n-th pill.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "markdown/block.hpp"
#include "markdown/merge.hpp"

namespace tarv::markdown {

// Leftmost, non-overlapping matches of the query in the text; ranges fall
// on character boundaries of the text.
std::vector<ByteRange> find_case_insensitive_ranges(std::string_view text, std::string_view query);

// Calls `fn` with every text of the block that the preview draws as a run,
// in drawing order (nested blocks included).
void for_each_searchable_text(const Block& block, const std::function<void(std::string_view)>& fn);

// Appends `index` once per match of the (trimmed, non-empty) query.
void collect_block_hits(const Block& block, std::size_t index, std::string_view query,
                        std::vector<std::size_t>& hits);

// The caller's hit list over the shown blocks; empty for a blank query.
std::vector<std::size_t> collect_hits(const Document& doc, std::string_view query);

}  // namespace tarv::markdown
