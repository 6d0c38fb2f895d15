/*
 * Finds a query in a document without regard to case and returns one block index per match. The
 * document walk trims the query, visits the texts of each shown block and runs the range finder on
 * each text. Both sides are folded to lower-case code points, and matches are mapped back to byte
 * ranges of the source. The visiting order has to match the order in which the renderer draws or
 * skips text, since hits are numbered by it.
 */
#include "markdown/find.hpp"

#include <utf8proc.h>

#include "markdown/links.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::markdown {

namespace {

// The two arrays run in parallel, but the ranges are filled only on request, as the query does not
// need them.
struct Folded {
  std::u32string chars;
  std::vector<ByteRange> from;  // the source character of each folded one
};

void fold_char(char32_t c, std::u32string& out) {
  if (c == 0x130) {  // the one unconditional expansion of full lower-casing
    out.push_back(U'i');
    out.push_back(0x307);
    return;
  }
  out.push_back(char32_t(utf8proc_tolower(utf8proc_int32_t(c))));
}

Folded fold(std::string_view s, bool with_ranges) {
  Folded f;
  f.chars.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto st = text::decode_utf8(s, i);
    // Invalid bytes fold to the replacement character, so broken text can still be searched.
    char32_t c = st.valid() ? st.scalar : text::kReplacementCharacter;
    std::size_t before = f.chars.size();
    fold_char(c, f.chars);
    if (with_ranges)
      for (std::size_t k = before; k < f.chars.size(); ++k) f.from.push_back({i, i + st.length});
    i += st.length;
  }
  return f;
}

}  // namespace

// Matches do not overlap: "aa" in "aaaa" gives bytes 0 to 2 and 2 to 4. An empty text or query
// gives none.
std::vector<ByteRange> find_case_insensitive_ranges(std::string_view text, std::string_view query) {
  std::vector<ByteRange> out;
  if (text.empty()) return out;
  std::u32string q = fold(query, false).chars;
  if (q.empty()) return out;
  // Most texts cannot match: skip the folding when no byte could start one
  // (ASCII first characters fold only from their two cases).
  if (q[0] < 0x80 && q[0] != U'i' && q[0] != U'k' && q[0] != U's') {
    char lo = char(q[0]), up = (lo >= 'a' && lo <= 'z') ? char(lo - 32) : lo;
    if (text.find(lo) == std::string_view::npos && text.find(up) == std::string_view::npos)
      return out;
  }
  Folded t = fold(text, true);
  if (q.size() > t.chars.size()) return out;
  std::size_t i = 0;
  while (i + q.size() <= t.chars.size()) {
    if (t.chars.compare(i, q.size(), q) == 0) {
      // The range runs from the first matched character's start to the last one's end, so it stays
      // right where folding changes the length.
      out.push_back({t.from[i].start, t.from[i + q.size() - 1].end});
      i += q.size();
    } else {
      ++i;
    }
  }
  return out;
}

// Nested blocks are visited depth first. Closed details are included, which is why the renderer
// skips their hits explicitly.
void for_each_searchable_text(const Block& block, const std::function<void(std::string_view)>& fn) {
  const auto blocks = [&](const std::vector<Block>& bs) {
    for (const auto& b : bs) for_each_searchable_text(b, fn);
  };
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, FrontMatter>) {
          if (b.entries.empty()) fn(b.raw);
          for (const auto& [k, v] : b.entries) {
            fn(k);
            fn(v);
          }
        } else if constexpr (std::is_same_v<T, Heading> || std::is_same_v<T, Paragraph>) {
          fn(b.text.text);
        } else if constexpr (std::is_same_v<T, Image>) {
          // The one caption the picture or its card draws.
          fn(!b.title.empty() ? b.title : !b.alt.empty() ? b.alt : b.src);
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          fn(b.code);
        } else if constexpr (std::is_same_v<T, Quote>) {
          blocks(b.blocks);
        } else if constexpr (std::is_same_v<T, List>) {
          for (const auto& item : b.items) blocks(item.blocks);
        } else if constexpr (std::is_same_v<T, Table>) {
          for (const auto& row : b.rows)
            for (const auto& cell : row) fn(cell.text);
        } else if constexpr (std::is_same_v<T, Details>) {
          fn(b.summary.text);
          blocks(b.blocks);
        } else if constexpr (std::is_same_v<T, Html>) {
          fn(b.html);
        }
      },
      block.v);
}

void collect_block_hits(const Block& block, std::size_t index, std::string_view query,
                        std::vector<std::size_t>& hits) {
  for_each_searchable_text(block, [&](std::string_view t) {
    // The index is added once per match, so a block with three matches appears three times in a
    // row.
    for (std::size_t n = find_case_insensitive_ranges(t, query).size(); n > 0; --n)
      hits.push_back(index);
  });
}

std::vector<std::size_t> collect_hits(const Document& doc, std::string_view query) {
  std::vector<std::size_t> hits;
  std::string_view q = text::trim_white_space(query);
  if (q.empty()) return hits;
  // Blocks beyond the display limit are not searched, so no hit points to one that is not shown.
  for (std::size_t i = 0; i < doc.size() && i < kMaxShownBlocks; ++i)
    collect_block_hits(doc[i], i, q, hits);
  return hits;
}

}  // namespace tarv::markdown
