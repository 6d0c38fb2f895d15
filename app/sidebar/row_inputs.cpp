/*
 * Flattens the facts a session row or a project row depends on into one string, so that a change
 * in one of them shows as a different string. Both builders add their fields in a fixed order
 * through RowInputs and take the text at the end. Values that move with the clock go in only in
 * the form the row shows, so a row at rest keeps its string from frame to frame.
 */
#include "sidebar/row_inputs.hpp"

#include <algorithm>

#include "sidebar/status_vocabulary.hpp"
#include "sidebar/triage.hpp"

namespace tarv::app::sidebar {

namespace {
// Closes every field, so that "ab", "c" and "a", "bc" do not run together. Optional texts use it
// as their value when absent, which keeps none apart from an empty text.
constexpr char field_end = '\x1f';

// The dot's step when it turns; a still dot does not read the clock.
std::int64_t dot_step(std::optional<protocol::Tone> tone, std::int64_t now_ms) {
  return tone == protocol::Tone::Working ? status::spinner_frame(now_ms) : -1;
}
}  // namespace

RowInputs& RowInputs::add(std::string_view field) {
  text_.append(field).push_back(field_end);
  return *this;
}

RowInputs& RowInputs::add(std::int64_t number) { return add(std::to_string(number)); }

std::string session_row_inputs(const protocol::Session& s, const RowContext& cx,
                               const RowVariant& variant, bool in_worktree) {
  const auto status = display::signal(s, cx.synced);
  const auto& launch = s.launch_id;
  // A single pick does not count as picked; it takes at least two.
  const bool picked = cx.picks.size() >= 2 && std::ranges::find(cx.picks, launch) != cx.picks.end();
  const auto jump = std::ranges::find(cx.numbered, launch);
  RowInputs in;
  // The marks go in by address, not by content, and the callbacks only as set or not set. The time
  // goes in as its text, so the string changes when that text does, not with each millisecond.
  in.add(launch)
      .add(s.cwd)
      .add(std::int64_t{cx.scheme})
      .add(cx.synced)
      .add(activity::session_title(s, cx.launchers))
      .add(row_label(s, cx.launchers, cx.synced))
      .add(status.label)
      .add(static_cast<std::int64_t>(status.tone))
      .add(static_cast<std::int64_t>(s.phase))
      .add(static_cast<std::int64_t>(s.agent_state))
      .add(s.details.current_tool.value_or(std::string(1, field_end)))
      .add(display::needs_you(s))
      .add(s.details.marked_unread)
      .add(s.details.pinned)
      .add(s.details.launcher_id)
      .add(reinterpret_cast<std::int64_t>(cx.marks))
      .add(cx.selected_launch == launch)
      .add(picked)
      .add(jump == cx.numbered.end() ? std::int64_t{-1} : jump - cx.numbered.begin())
      .add(std::ranges::find(cx.in_panes, launch) != cx.in_panes.end())
      .add(cx.dragging == launch)
      .add(variant.in_folded_section)
      .add(variant.in_collapsed_block)
      .add(in_worktree)
      .add(time_text(s, cx.now_ms))
      .add(dot_step(status.tone, cx.now_ms))
      .add(static_cast<bool>(cx.on_select))
      .add(static_cast<bool>(cx.on_click))
      .add(static_cast<bool>(cx.on_menu))
      .add(static_cast<bool>(cx.draggable))
      .add(static_cast<bool>(cx.drop_target))
      .add(cx.drop_inputs ? cx.drop_inputs(s) : std::string());
  return in.take();
}

std::optional<std::string> project_row_inputs(const ProjectRowFacts& facts, const RowContext& row,
                                              const FrameActions& actions) {
  // The rename input's state is not among the fields below, so a row being renamed has no string
  // to compare.
  if (actions.rename_field && actions.renaming_project == facts.folder) return std::nullopt;
  // The id must be there first: with no drag under way, a project without an id would otherwise
  // match, as two empty optionals are equal.
  const bool dragged = facts.id && actions.dragging_project == facts.id;
  const bool target =
      facts.id && actions.dragging_project && actions.project_drop_target == facts.id;
  RowInputs in;
  // The side of the drop counts only on the target row, so a pointer crossing that row's middle
  // leaves the other rows' strings alone.
  in.add(facts.folder)
      .add(facts.name)
      .add(facts.id.value_or(std::string(1, field_end)))
      .add(facts.in_view)
      .add(facts.holds_selection)
      .add(static_cast<std::int64_t>(facts.count))
      .add(facts.tone ? static_cast<std::int64_t>(*facts.tone) : std::int64_t{-1})
      .add(dot_step(facts.tone, row.now_ms))
      .add(std::int64_t{row.scheme})
      .add(dragged)
      .add(target && actions.project_drop_after)
      .add(target);
  return in.take();
}

}  // namespace tarv::app::sidebar
