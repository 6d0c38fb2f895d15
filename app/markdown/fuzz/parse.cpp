// Parses arbitrary bytes into the block model and checks what every
// renderer relies on: nesting within the cap, spans and links inside their
// text on character boundaries, paragraphs that are not blank. The texts
// then go through find, the highlighter and the table copy forms.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "markdown/find.hpp"
#include "markdown/highlight.hpp"
#include "markdown/links.hpp"
#include "markdown/parse.hpp"
#include "markdown/table_text.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace md = tarv::markdown;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool boundary(std::string_view s, std::size_t i) {
  return i == s.size() || (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80);
}

void check_inline(const md::Inline& t) {
  check(tarv::text::is_valid_utf8(t.text));
  for (const auto& s : t.spans)
    check(s.start < s.end && s.end <= t.text.size() && boundary(t.text, s.start) &&
          boundary(t.text, s.end));
  for (const auto& l : t.links) check(l.start < l.end && l.end <= t.text.size());
  check(t.line_start <= t.line_end || t.line_end == 0);
}

void check_blocks(const std::vector<md::Block>& blocks, int depth);

void check_block(const md::Block& b, int depth) {
  check(depth <= md::kMaxNesting + 1);
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, md::Paragraph>) {
          check_inline(v.text);
          check(!tarv::text::trim_white_space(v.text.text).empty());
        } else if constexpr (std::is_same_v<T, md::Heading>) {
          check_inline(v.text);
          check(v.level >= 1 && v.level <= 6);
        } else if constexpr (std::is_same_v<T, md::Quote>) {
          check_blocks(v.blocks, depth + 1);
        } else if constexpr (std::is_same_v<T, md::List>) {
          for (const auto& item : v.items) check_blocks(item.blocks, depth + 1);
        } else if constexpr (std::is_same_v<T, md::Details>) {
          check_inline(v.summary);
          check(!v.summary.text.empty());
          check_blocks(v.blocks, depth + 1);
        } else if constexpr (std::is_same_v<T, md::Table>) {
          for (const auto& row : v.rows)
            for (const auto& cell : row) check_inline(cell);
          (void)md::table_markdown(v);
          (void)md::table_csv(v);
        } else if constexpr (std::is_same_v<T, md::CodeBlock>) {
          for (const auto& t : md::tokenize_code(v.lang, v.code))
            check(t.range.start < t.range.end && t.range.end <= v.code.size());
        }
      },
      b.v);
}

void check_blocks(const std::vector<md::Block>& blocks, int depth) {
  for (const auto& b : blocks) check_block(b, depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Documents past a megabyte add run time, not coverage.
  if (size > (1u << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  md::Document doc = md::parse(text);
  check_blocks(doc, 0);
  // Find over the same text as a query: ranges stay inside their texts.
  std::string_view query = text.substr(0, std::min<std::size_t>(size, 4));
  for (const auto& b : doc)
    md::for_each_searchable_text(b, [&](std::string_view t) {
      for (auto r : md::find_case_insensitive_ranges(t, query))
        check(r.start < r.end && r.end <= t.size());
    });
  (void)md::anchor_block(doc, query);
  (void)md::resolve_link("docs/a.md", "/p", text.substr(0, 256));
  return 0;
}
