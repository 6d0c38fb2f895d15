#pragma once
// The rows of a file's diff in one column or side by side, the label of
// chosen lines, and the review notes made from them: what a note quotes
// and the one text that hands a folder's notes to an agent. Pure rules.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/protocol/change_list.hpp"

namespace tarv::app::changes {

using protocol::DiffLine;
using protocol::DiffLineKind;

// One row of the diff list: a line across the whole width, or a pair of
// half rows (old line left, new line right; an absent side is a filler).
struct DiffRow {
  bool full = true;
  std::size_t index = 0;  // full rows
  std::optional<std::size_t> left, right;
  bool operator==(const DiffRow&) const = default;
};

std::vector<DiffRow> diff_body(const std::vector<DiffLine>& lines, bool side_by_side);

// "第 12–14 行", "删除的第 7 行", or empty for hunk lines only.
std::string lines_label(const std::vector<DiffLine>& chosen);

// Tabs to spaces up to the next multiple of four characters.
std::string expand_tabs(std::string_view text);

struct Note {
  std::string path;
  std::string lines;
  std::string excerpt;
  std::string text;
  bool operator==(const Note&) const = default;
};

// The chosen lines (hunk headers left out) as diff text: each line's mark
// ("+", "-" or a space) and its text, joined by line feeds.
std::string excerpt_of(const std::vector<DiffLine>& chosen);

// The text an agent gets for a folder's notes.
std::string notes_material(const std::vector<Note>& notes);

// Text typed into an agent's terminal carries no control characters but
// line feeds and tabs: an escape sequence or a carriage return from a diff
// or a note must not act in the terminal.
std::string terminal_safe(std::string_view text);

}  // namespace tarv::app::changes
