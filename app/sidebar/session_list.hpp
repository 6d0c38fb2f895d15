#pragma once
// The session list of the project in view as the lines it draws, top to
// bottom: the purpose input of a new worktree, the project's own rows with
// the divider between pinned and unpinned ones, its more rows and folded
// section, then one block per worktree (header, rows, more rows). Pure: the
// view builds only the lines near the viewport, the reveal and the jump
// keys read the same lines, so a number or a scroll lands where drawn.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sidebar/sidebar_model.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::app::sidebar {

enum class LineKind : std::uint8_t {
  PurposeInput,
  Row,
  Divider,       // between pinned and unpinned rows
  BlockDivider,  // above the worktree blocks
  More,          // a text row that runs a command
  EmptyProject,  // "暂无会话 · 新建"
  WorktreeHeader,
};

// What a more row does with its folder.
enum class MoreCommand : std::uint8_t { ToggleShowAll, LoadMore, ToggleFolded };

struct Line {
  LineKind kind = LineKind::Row;
  // The group key: the project folder or the worktree path.
  std::string folder;
  const Session* session = nullptr;  // Row
  // Inside a worktree block (drawn indented).
  bool in_worktree = false;
  bool folded = false;     // Row: one of the folded rows
  bool collapsed = false;  // Row: under a collapsed header; header: the block is collapsed
  // More: its element id, label and command.
  std::string id;
  std::string label;
  MoreCommand command = MoreCommand::ToggleShowAll;
  // WorktreeHeader.
  const protocol::Worktree* worktree = nullptr;
  std::uint64_t count = 0;
  std::optional<protocol::Tone> tone;  // the dot, only while collapsed
  friend bool operator==(const Line&, const Line&) = default;
};

// What the list reads besides the model: the service's counts, the older
// sessions still on the service and whose page is loading, the project
// whose purpose input is open.
struct ListFacts {
  const protocol::FolderSessionCounts* counts = nullptr;
  std::function<std::uint64_t(const std::string& folder)> unloaded;
  std::function<bool(const std::string& folder)> loading;
  std::optional<std::string> purpose_for;
};

std::vector<Line> session_lines(const Inputs& in, const State& st, const ListFacts& facts,
                                const std::optional<std::string>& project, std::int64_t now);

// The height the list gives a line (the purpose input measures itself).
float line_height(const Line& line);

// The launches of the drawn rows, in order.
Rows drawn_sessions(const std::vector<Line>& lines);

// The most urgent tone of a list of sessions; none when it is idle or
// muted, or the list is empty.
std::optional<protocol::Tone> most_urgent_tone(const Rows& rows, bool synced);

// The id of the row of a project without sessions: "empty-<folder>".
std::string empty_project_id(const std::string& folder);

// "工作副本 {purpose}，分支 {branch}，{count} 个会话" and "，已折叠".
std::string worktree_label(const protocol::Worktree& w, std::uint64_t count, bool collapsed);
// "分支 {branch}（从 {base} 开始）\n{path}".
std::string worktree_tooltip(const protocol::Worktree& w);

}  // namespace tarv::app::sidebar
