// Blocks the preview does not draw this frame (outside the viewport) still
// take their place in the selection, the find numbering and the ordinals
// of code blocks, tables and details, exactly as drawing them would.
//
// The UI layer's long-document virtualisation is still being built; this
// is the least form of it the preview needs: rows outside the viewport are
// boxes of their last laid-out height, and this walker keeps everything
// positional in step.

#include <algorithm>
#include <cmath>

#include "markdown/find.hpp"
#include "markdown/links.hpp"
#include "markdown/preview.hpp"
#include "markdown/table_text.hpp"

namespace tarv::markdown {

namespace {

// Registers a text as a selectable unit without drawing it. With a document set, the pointer
// aliases the text and shares ownership of the whole document, so the text must be a string stored
// inside that document; a temporary would dangle. Without one, the text is copied.
void unit(RenderEnv& env, const std::string& text, std::uint32_t first, std::uint32_t last,
          bool multi_line) {
  std::shared_ptr<const std::string> ref =
      env.document ? std::shared_ptr<const std::string>(env.document, &text)
                   : std::make_shared<const std::string>(text);
  // All skipped units share one geometry that is never laid out, so Selection::hit passes over
  // them while part_of and selected still count them.
  env.state.selection->units.push_back(
      Unit{std::move(ref), env.not_drawn, first, last, multi_line});
  if (!env.query.empty()) env.hit_counter += find_case_insensitive_ranges(text, env.query).size();
}

void inline_unit(RenderEnv& env, const Inline& t) {
  unit(env, t.text, t.line_start, t.line_end, false);
}

void skip_blocks(const std::vector<Block>& blocks, RenderEnv& env) {
  for (const auto& b : blocks) skip_block(b, env);
}

}  // namespace

void skip_block(const Block& blk, RenderEnv& env) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, FrontMatter>) {
          // Front matter without parsed entries counts as a code block: it takes a code ordinal
          // and registers its raw text as one multi-line unit.
          if (v.entries.empty()) {
            ++env.next_code;
            unit(env, v.raw, v.line_start, v.line_end, true);
          }
          for (const auto& [k, val] : v.entries) {
            unit(env, k, v.line_start, v.line_end, false);
            unit(env, val, v.line_start, v.line_end, false);
          }
        } else if constexpr (std::is_same_v<T, Heading> || std::is_same_v<T, Paragraph>) {
          inline_unit(env, v.text);
        } else if constexpr (std::is_same_v<T, Image>) {
          // Binding a reference matters here: unit() may keep the address of this string, so it
          // has to be the document's own title or alt, not a copy.
          const std::string& label = !v.title.empty() ? v.title : v.alt;
          LinkTarget target = resolve_link(env.doc_path, env.project, v.src);
          // Only a local image that the checks have not refused counts as a picture. The check
          // result is peeked at, and it decides below whether an unlabelled image registers a
          // unit.
          bool picture = target.kind == LinkTarget::Kind::Local &&
                         env.image_checks->peek(target.value).state != ImageLook::State::Refused;
          if (!label.empty()) {
            unit(env, label, v.line_start, v.line_end, false);
          } else if (!picture) {
            unit(env, v.src, v.line_start, v.line_end, false);
          } else if (!env.query.empty()) {
            // An unlabelled picture has no text to select, so it adds no unit, but matches in its
            // source path still advance the hit counter to keep later hits on their numbers.
            env.hit_counter += find_case_insensitive_ranges(v.src, env.query).size();
          }
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          // Code blocks, HTML blocks and raw front matter share one ordinal sequence. Missing an
          // increment would give every later block its neighbour's per-block state.
          ++env.next_code;
          unit(env, v.code, v.line_start, v.line_end, true);
        } else if constexpr (std::is_same_v<T, Html>) {
          ++env.next_code;
          unit(env, v.html, v.line_start, v.line_end, true);
        } else if constexpr (std::is_same_v<T, Quote>) {
          skip_blocks(v.blocks, env);
        } else if constexpr (std::is_same_v<T, List>) {
          for (const auto& item : v.items) skip_blocks(item.blocks, env);
        } else if constexpr (std::is_same_v<T, Table>) {
          std::size_t ncols = table_columns(v);
          // A table without columns takes neither an ordinal nor a unit.
          if (ncols == 0) return;
          ++env.next_table;
          // Cells go row by row. Cells beyond the column count, missing cells of short rows and
          // empty cells add no unit.
          for (const auto& row : v.rows)
            for (std::size_t j = 0; j < ncols && j < row.size(); ++j)
              if (!row[j].text.empty()) inline_unit(env, row[j]);
        } else if constexpr (std::is_same_v<T, Details>) {
          // The ordinal is taken before the body is walked, so nested details get higher numbers
          // than the one around them.
          std::size_t n = env.next_details++;
          // A toggle inverts the document's default: a block marked open that has been toggled is
          // closed, and one marked closed becomes open.
          bool open = v.open != env.state.details_toggled->contains(n);
          inline_unit(env, v.summary);
          if (open && !v.blocks.empty()) {
            skip_blocks(v.blocks, env);
          } else {
            // A closed body adds no units, but its matches are still counted.
            env.skip_hits(v.blocks);
          }
        }
      },
      blk.v);
}

// Here b is the font size. The result need only be close, since it stands in until the row has
// been laid out; nested blocks are estimated at the full width, without their indentation.
float estimate_block_height(const Block& blk, float b, float width) {
  const float line = b * 1.74f;
  // Assumes an average character 0.6 of the font size wide: at size 14 and width 800 about 95 fit,
  // so 200 bytes make 3 lines. The floor of 10 keeps a tiny or zero width from blowing up the
  // division. Lengths are in bytes, so multi-byte characters count more than once.
  const float chars_per_line = std::max(width / (b * 0.6f), 10.f);
  auto text_lines = [&](const std::string& t) {
    return std::max(1.f, std::ceil(float(t.size()) / chars_per_line));
  };
  return std::visit(
      [&](const auto& v) -> float {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Paragraph>) {
          return text_lines(v.text.text) * line;
        } else if constexpr (std::is_same_v<T, Heading>) {
          return line * 1.6f + b;
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          // At size 14, code with two newlines gives 3 lines of 20.25 px plus 60, or 120.75 px.
          return float(std::count(v.code.begin(), v.code.end(), '\n') + 1) * (b - 1.5f) * 1.62f +
                 60;
        } else if constexpr (std::is_same_v<T, Table>) {
          return float(v.rows.size()) * (b * 1.45f + 17) + 30;
        } else if constexpr (std::is_same_v<T, List>) {
          float h = 0;
          for (const auto& item : v.items)
            for (const auto& c : item.blocks) h += estimate_block_height(c, b, width) + 6;
          return h;
        } else if constexpr (std::is_same_v<T, Quote>) {
          float h = 20;
          for (const auto& c : v.blocks) h += estimate_block_height(c, b, width) + 6;
          return h;
        } else if constexpr (std::is_same_v<T, Rule>) {
          return 2 * std::max(b * 0.95f, 12.f) + 1;
        } else {
          return 3 * line;
        }
      },
      blk.v);
}

}  // namespace tarv::markdown
