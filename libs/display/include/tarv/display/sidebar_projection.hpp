#pragma once
// What a list of sessions shows about one session: its status word and
// colour class, whether it needs the user, which turn to mark read, whether
// its row is folded away, its last activity, and the display order of a
// project folder's rows. The desktop's sidebar and the rows sent to phones
// both come from these functions, so both show the same words. Every
// function is pure. The phone's rows themselves are wire records of the
// protocol library.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/domain/session.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/protocol/phone_sidebar.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::display {

using domain::Session;
using protocol::Group;
using protocol::LauncherDefinition;
using protocol::Row;
using protocol::Snapshot;
using protocol::Tone;

// A status word (a fixed text) and its tone.
struct Status {
  std::string_view label;
  Tone tone = Tone::Idle;
  friend bool operator==(const Status&, const Status&) = default;
};

// The agent waits for the user: waiting, not merely idle, and the launch is
// not known to have ended.
bool waiting_for_user(const Session& session);

// The status word. `synced`: the caller's session list is known to be
// current (the service always passes true).
Status signal(const Session& session, bool synced);
// The result of the last turn, when there is one to show.
std::optional<Status> turn_end(const Session& session);
// The last turn's result while the launch runs and the agent is between turns.
std::optional<Status> last_result(const Session& session);
// The label of a failed turn, by the class of its failure code.
std::string_view failed_label(const Session& session);
// The label of the launch's process state.
std::string_view physical(const Session& session);
bool needs_you(const Session& session);
// The turn to acknowledge when the user looks at the session.
std::optional<std::uint64_t> read_turn(const Session& session);
// Whether a stashed row stays folded away at `now`.
bool folded(const Session& session, std::int64_t now);
// A resumed session whose agent has not yet confirmed what it resumed.
bool awaiting_first_message(const Session& session);
// A launch interrupted from outside that can be resumed without the user.
bool auto_resumable(const Session& session);
std::optional<std::int64_t> activity_ms(const Session& session);
// The age of `at` in words ("刚刚", "3 分钟", ...). A moment in the future
// reads "刚刚"; the difference saturates instead of wrapping.
std::string relative_time(std::int64_t now, std::int64_t at);

// A folder's rows in display order: pinned first, then the others; stashed
// rows that stay folded go to `folded`. Archived sessions are left out.
struct GroupRows {
  std::vector<const Session*> shown;
  std::vector<const Session*> folded;
};
GroupRows group_rows(std::span<const Session> sessions, std::string_view folder, std::int64_t now);
// The same over sessions already picked out (those of one folder, say).
GroupRows group_rows(std::span<const Session* const> sessions, std::string_view folder,
                     std::int64_t now);

// `launchers` is the launcher catalogue, for the titles of sessions named
// after their launcher.
Row make_row(const Session& session, std::span<const LauncherDefinition> launchers);

// The folder's title: the workspace's own title when it is non-empty and
// differs from the path, else the path's last component, else the path.
std::string group_title(std::string_view cwd, std::optional<std::string_view> workspace_title);

// `workspace_title`: the title of the workspace whose path is `cwd`, if
// any. `can_start`: `cwd` is a known workspace or worktree.
Group make_group(std::span<const Session> sessions, std::string cwd,
                 std::optional<std::string_view> workspace_title, bool can_start,
                 std::span<const LauncherDefinition> launchers, std::int64_t now);

// ---- the phone's sidebar over one snapshot ----

// The display name of a project folder: its workspace's own title when that
// is non-empty and differs from the path, else the path's last component.
std::string project_name(const Snapshot& snapshot, std::string_view folder);

// One folder's group (no worktrees): its sessions, ordered and folded at
// `now`; `can_start` when the folder is a workspace's or a worktree's path.
Group group(const Snapshot& snapshot, std::string folder, std::string title, std::int64_t now);

// Every project folder with its worktrees: the workspaces in their order,
// then the folders of other sessions in session order. A session in a
// worktree is listed only in that worktree's group, under the project of the
// worktree's workspace; that project stands in the list even when neither a
// workspace nor a session of its own names it, so no session goes missing.
std::vector<Group> sidebar(const Snapshot& snapshot, std::int64_t now);

}  // namespace tarv::display
