#pragma once
// What one sidebar row is drawn from, as the text its kept elements are
// compared by: a row whose text did not change is placed again as it was
// drawn (elements, layout, shaped text) while the list around it renders
// again, so a change to one session rebuilds that session's row only.
// Each text holds everything its row's builder reads, the clock only as
// far as the row shows it (its relative time, a turning dot's step).

#include <cstdint>
#include <string>
#include <string_view>

#include "sidebar/project_row.hpp"
#include "sidebar/session_row.hpp"

namespace tarv::app::sidebar {

// Joins the fields of a row's inputs, each ended by a separator no field
// holds, so two different rows of fields never give the same text.
class RowInputs {
 public:
  RowInputs& add(std::string_view field);
  RowInputs& add(std::int64_t number);
  RowInputs& add(bool flag) { return add(std::int64_t{flag}); }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// A session row drawn by `session_row(s, cx, variant)`, `in_worktree`
// when its line is indented under a worktree header.
std::string session_row_inputs(const protocol::Session& s, const RowContext& cx,
                               const RowVariant& variant, bool in_worktree);
// A project row drawn by `project_row(facts, row, actions)`; none while it
// is renamed (its input is live and is drawn every time).
std::optional<std::string> project_row_inputs(const ProjectRowFacts& facts, const RowContext& row,
                                              const FrameActions& actions);

}  // namespace tarv::app::sidebar
