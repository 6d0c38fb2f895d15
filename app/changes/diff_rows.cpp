#include "changes/diff_rows.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tarv/text/utf8.hpp"

namespace tarv::app::changes {

std::vector<DiffRow> diff_body(const std::vector<DiffLine>& lines, bool side_by_side) {
  std::vector<DiffRow> rows;
  const std::size_t n = lines.size();
  if (!side_by_side) {
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) rows.push_back({true, i, std::nullopt, std::nullopt});
    return rows;
  }
  std::size_t i = 0;
  while (i < n) {
    const auto kind = lines[i].kind;
    if (kind == DiffLineKind::Hunk) {
      rows.push_back({true, i, std::nullopt, std::nullopt});
      ++i;
    } else if (kind == DiffLineKind::Context) {
      rows.push_back({false, 0, i, i});
      ++i;
    } else {
      std::size_t removed_end = i;
      while (removed_end < n && lines[removed_end].kind == DiffLineKind::Removed) ++removed_end;
      std::size_t added_end = removed_end;
      while (added_end < n && lines[added_end].kind == DiffLineKind::Added) ++added_end;
      const std::size_t removed = removed_end - i, added = added_end - removed_end;
      for (std::size_t k = 0; k < std::max(removed, added); ++k)
        rows.push_back({false, 0, k < removed ? std::optional(i + k) : std::nullopt,
                        k < added ? std::optional(removed_end + k) : std::nullopt});
      i = added_end;
    }
  }
  return rows;
}

std::string lines_label(const std::vector<DiffLine>& chosen) {
  const auto range = [](const std::vector<std::uint32_t>& nums) {
    const auto [lo, hi] = std::ranges::minmax(nums);
    return lo == hi ? fmt::format("{}", lo) : fmt::format("{}–{}", lo, hi);
  };
  std::vector<std::uint32_t> news, olds;
  for (const auto& l : chosen) {
    if (l.new_) news.push_back(*l.new_);
    if (l.old) olds.push_back(*l.old);
  }
  if (!news.empty()) return fmt::format("第 {} 行", range(news));
  if (!olds.empty()) return fmt::format("删除的第 {} 行", range(olds));
  return {};
}

std::string expand_tabs(std::string_view text) {
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto step = text::decode_utf8(text, i);
    if (text[i] == '\t') {
      const std::size_t spaces = 4 - column % 4;
      out.append(spaces, ' ');
      column += spaces;
    } else {
      out.append(text.substr(i, step.length));
      ++column;
    }
    i += step.length;
  }
  return out;
}

std::string excerpt_of(const std::vector<DiffLine>& chosen) {
  std::string out;
  for (const auto& l : chosen) {
    if (l.kind == DiffLineKind::Hunk) continue;
    if (!out.empty()) out.push_back('\n');
    out += l.kind == DiffLineKind::Added ? '+' : l.kind == DiffLineKind::Removed ? '-' : ' ';
    out += l.text;
  }
  return out;
}

std::string notes_material(const std::vector<Note>& notes) {
  std::string out = "请看这几处改动，按意见修改：";
  for (const auto& n : notes) {
    std::size_t longest = 0, run = 0;
    for (const char c : n.excerpt) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
    out += fmt::format("\n\n文件：{}\n行：{}\n意见：{}\n{}diff\n{}\n{}", n.path, n.lines, n.text,
                       fence, n.excerpt, fence);
  }
  return out;
}

std::string terminal_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && c != '\n' && c != '\t') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace tarv::app::changes
