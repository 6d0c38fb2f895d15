/*
 * Turns sessions and snapshots into what a sidebar shows: status labels with tones, rows, and
 * groups by folder. The path for a whole snapshot runs from the choice of project folders, through
 * filtering and ordering the sessions of a folder, to building a row from each session. Label,
 * activity time and resume checks are worked out from the session alone, while folding and
 * relative times take the current time as an argument. Ordered results hold pointers into the
 * caller's sessions, which must outlive them.
 */
#include "tarv/display/sidebar_projection.hpp"

#include <algorithm>
#include <limits>

#include "sidebar_texts.hpp"
#include "tarv/domain/failure_class.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::display {

using domain::AgentState;
using domain::AttentionReason;
using domain::FailureClass;
using domain::LaunchPhase;
using domain::PhysicalEndReason;
using protocol::RestartMode;
using protocol::Workspace;
using protocol::Worktree;

namespace {

bool is_live(const Session& s) { return domain::is_live(s.phase); }

// Dereferences the attention unchecked, so a caller must first know that there is one, as
// attention_is and turn_end do.
AttentionReason::Kind reason_kind(const Session& s) { return s.details.attention->reason.kind(); }

bool attention_is(const Session& s, AttentionReason::Kind kind) {
  return s.details.attention && reason_kind(s) == kind;
}

// The label that asks the user to act, by what the attention asks.
std::string_view waiting_label(const Session& s) {
  const auto& attention = s.details.attention;
  if (!attention) return texts::kAwaitingYou;
  const bool sub_agent = attention->agent_id.has_value();
  switch (attention->reason.kind()) {
    case AttentionReason::Kind::Permission:
      return sub_agent ? texts::kSubAgentNeedsPermission : texts::kNeedsPermission;
    case AttentionReason::Kind::Elicitation:
      return sub_agent ? texts::kSubAgentNeedsAnswer : texts::kNeedsAnswer;
    // A kind without wording of its own, such as a terminal bell, still asks for the user, with
    // the general label.
    default: return texts::kAwaitingYou;
  }
}

// The result of a finished turn as the attention tells it.
std::optional<Status> finished_turn(const Session& s) {
  // Needs an attention to be present; turn_end returns early when there is none.
  const domain::Outcome* outcome = s.details.attention->reason.outcome();
  if (outcome == nullptr) return std::nullopt;
  if (outcome->is_failed()) return Status{failed_label(s), Tone::Failed};
  if (outcome->is_cancelled()) return Status{texts::kInterrupted, Tone::Idle};
  // An outcome that is neither failed nor cancelled counts as finished, an unknown outcome
  // included.
  return Status{texts::kTurnFinished, Tone::Done};
}

// Phase starting or running: the agent's turn state decides.
Status live_signal(const Session& s, const std::optional<Status>& end) {
  switch (s.agent_state) {
    case AgentState::Submitted: return {texts::kSubmitted, Tone::Working};
    case AgentState::Running: return {texts::kRunning, Tone::Working};
    case AgentState::Unconfirmed: return {texts::kUnconfirmed, Tone::Idle};
    default: break;
  }
  // signal() has already returned an unread result with its full tone, so a result that gets here
  // has been read.
  if (end) {
    // A result already seen is no longer highlighted.
    const bool settled = end->tone == Tone::Done || end->tone == Tone::Failed;
    return {end->label, settled ? Tone::Idle : end->tone};
  }
  const auto& d = s.details;
  if (!d.integration_enabled) return {texts::kIntegrationOff, Tone::Muted};
  // Must come before the fallbacks below, or a resumed launch would read as merely unverified. It
  // requires an unverified session itself, so it cannot hide the idle label of a verified one.
  if (awaiting_first_message(s)) return {texts::kAttachedAwaitingMessage, Tone::Muted};
  if (d.verified) return {texts::kIdle, Tone::Idle};
  if (d.recovery_reason == "official_identity_conflict")
    return {texts::kIdentityConflict, Tone::Muted};
  return {texts::kStateUnverified, Tone::Muted};
}

}  // namespace

// An agent that waits with an Idle attention has only finished its turn and asks nothing. Waiting
// without an attention does count. Once the end of the process is confirmed, nobody is left to
// receive an answer, so the request lapses.
bool waiting_for_user(const Session& s) {
  return s.agent_state == AgentState::Waiting && !attention_is(s, AttentionReason::Kind::Idle) &&
         !s.physical_end_confirmed();
}

// The order of the checks is the priority of the labels. A request to the user and an unread
// result come before the sync check, so they show even with synced false. A merely running agent
// then reads kNotSynced. The provider check follows, and the phase decides before the agent's own
// state does.
Status signal(const Session& s, bool synced) {
  if (waiting_for_user(s)) return {waiting_label(s), Tone::Attention};
  const std::optional<Status> end = turn_end(s);
  if (s.details.unread && end) return *end;
  if (!synced) return {texts::kNotSynced, Tone::Muted};
  if (!s.details.provider_id) return {texts::kPlainTerminal, Tone::Idle};
  switch (s.phase) {
    // Among the ended phases only this one asks physical(), which can tell a failed start or an
    // interrupted run from a plain exit.
    case LaunchPhase::Exited: return {physical(s), Tone::Idle};
    case LaunchPhase::Stopped: return {texts::kStopped, Tone::Idle};
    case LaunchPhase::Unknown: return {texts::kRunUnconfirmed, Tone::Idle};
    case LaunchPhase::Starting:
    case LaunchPhase::Running: break;
  }
  return live_signal(s, end);
}

// A final agent state wins over the attention: Completed gives kCompleted even if the attention
// says the turn finished. The attention decides only for other states, so Unknown with an Idle
// attention gives kTurnFinished with tone Done. Neither the phase nor the unread flag is looked
// at; callers add those conditions.
std::optional<Status> turn_end(const Session& s) {
  switch (s.agent_state) {
    case AgentState::Completed: return Status{texts::kCompleted, Tone::Done};
    case AgentState::Failed: return Status{failed_label(s), Tone::Failed};
    case AgentState::Cancelled: return Status{texts::kInterrupted, Tone::Idle};
    default: break;
  }
  if (!s.details.attention) return std::nullopt;
  switch (reason_kind(s)) {
    case AttentionReason::Kind::Idle: return Status{texts::kTurnFinished, Tone::Done};
    case AttentionReason::Kind::TurnFinished: return finished_turn(s);
    default: return std::nullopt;
  }
}

// Narrows turn_end to results that are still current. A session that is Running again may keep the
// Idle attention of its previous turn; turn_end would report that as finished, but here it gives
// nothing. An ended launch has no last result either.
std::optional<Status> last_result(const Session& s) {
  if (!is_live(s)) return std::nullopt;
  if (s.agent_state == AgentState::Submitted || s.agent_state == AgentState::Running)
    return std::nullopt;
  // Waiting with an Idle attention passes, because it marks a finished turn and not a question.
  if (s.agent_state == AgentState::Waiting && !attention_is(s, AttentionReason::Kind::Idle))
    return std::nullopt;
  return turn_end(s);
}

// The failure code comes from the attention's outcome, also when it was the agent state that
// reported the failure. With no attention, outcome or code, the view stays empty. A class other
// than quota or rate limit, such as that of "auth", gets the plain kFailed label.
std::string_view failed_label(const Session& s) {
  std::string_view code;
  if (s.details.attention) {
    const domain::Outcome* outcome = s.details.attention->reason.outcome();
    if (outcome != nullptr && outcome->failure_code() != nullptr) code = *outcome->failure_code();
  }
  switch (FailureClass::of(code)) {
    case FailureClass::Quota: return texts::kQuotaExhausted;
    case FailureClass::RateLimited: return texts::kRateLimited;
    default: return texts::kFailed;
  }
}

std::string_view physical(const Session& s) {
  switch (s.phase) {
    case LaunchPhase::Starting: return texts::kStarting;
    case LaunchPhase::Running: return texts::kProcessRunning;
    case LaunchPhase::Stopped: return texts::kStopped;
    case LaunchPhase::Unknown: return texts::kRunUnconfirmed;
    case LaunchPhase::Exited: break;
  }
  // A known exit code settles the label before the reason is read: code 0 together with
  // StartFailed still gives kProcessExited. Without a code, ProcessesAbsent for this same launch
  // gives kRunInterrupted.
  const auto& end = s.details.physical_end;
  // Evidence of an earlier launch says nothing about this one.
  if (s.exit_code || !end || end->launch_id != s.launch_id) return texts::kProcessExited;
  switch (end->reason) {
    case PhysicalEndReason::StartFailed: return texts::kStartFailed;
    case PhysicalEndReason::ProcessesAbsent:
    case PhysicalEndReason::HostReboot: return texts::kRunInterrupted;
    case PhysicalEndReason::HolderExit: break;
  }
  return texts::kProcessExited;
}

// Archiving silences a session even while it waits or is unread.
bool needs_you(const Session& s) {
  if (s.details.archived) return false;
  return waiting_for_user(s) || s.details.unread;
}

// Gives the sequence of the turn whose result is unread. A permission or elicitation gives
// nothing, since it calls for an answer and reading alone does not settle it.
std::optional<std::uint64_t> read_turn(const Session& s) {
  const auto& attention = s.details.attention;
  if (!attention || !s.details.unread) return std::nullopt;
  const auto kind = attention->reason.kind();
  if (kind != AttentionReason::Kind::Idle && kind != AttentionReason::Kind::TurnFinished)
    return std::nullopt;
  // A waiting agent with a TurnFinished attention is held back as long as its process may still be
  // there. With sequence 4, a running launch gives nothing and one with a confirmed end gives 4.
  if (s.agent_state == AgentState::Waiting && kind != AttentionReason::Kind::Idle &&
      !s.physical_end_confirmed())
    return std::nullopt;
  return attention->turn_token.sequence;
}

bool folded(const Session& s, std::int64_t now) {
  const auto& stash = s.details.stashed;
  if (!stash || s.details.archived) return false;
  // The end of a stash is exclusive: with until_ms 9000 the row is folded at 8999 and shown at
  // 9000.
  if (stash->until_ms && now >= *stash->until_ms) return false;
  const auto& attention = s.details.attention;
  // An attention at the very moment of the stash counts as known when stashing, so equal times
  // keep the row folded.
  if (!attention || attention->occurred_at.ms <= stash->at_ms) return true;
  // Something new happened since the stash: show it when it asks the user.
  if (waiting_for_user(s)) return false;
  // A newer unread result brings the row out, and once it is read the row folds again.
  return !s.details.unread;
}

bool awaiting_first_message(const Session& s) {
  const auto& d = s.details;
  return is_live(s) && !d.verified && d.can_resume && d.launch_mode == "resume" &&
         d.recovery_reason == "awaiting_exact_resume_identity";
}

// Accepts only a launch that was cut off from outside. An exit code shows that the process ended
// by itself, a Stopped phase is not Exited, and an end recorded for another launch_id proves
// nothing about this one.
bool auto_resumable(const Session& s) {
  const auto& d = s.details;
  if (s.phase != LaunchPhase::Exited || s.exit_code) return false;
  if (!d.physical_end || d.physical_end->launch_id != s.launch_id) return false;
  const auto reason = d.physical_end->reason;
  if (reason != PhysicalEndReason::ProcessesAbsent && reason != PhysicalEndReason::HostReboot)
    return false;
  return !d.archived && d.provider_id && d.can_resume;
}

// A stop is asked for, by the user or by a full quit that stops every
// session at once: its end is nothing the session did, so a stopped row
// keeps the age and place of its last start, state change or attention.
// A launch that ended on its own counts its end.
std::optional<std::int64_t> activity_ms(const Session& s) {
  const auto& d = s.details;
  // Only a stopped launch with a recorded end takes the path below. With start 10, state change
  // 30, attention 20 and end 40 it yields 30, where activity_time() counts the end and yields 40.
  if (s.phase != LaunchPhase::Stopped || !d.physical_end) return d.activity_time();
  std::optional<std::int64_t> latest;
  auto consider = [&latest](std::optional<std::int64_t> t) {
    // Absent times are skipped, so the result is empty only when none of the three is known.
    if (t && (!latest || *t > *latest)) latest = t;
  };
  consider(d.started_at_ms);
  consider(d.state_since_ms);
  if (d.attention) consider(d.attention->occurred_at);
  return latest;
}

std::string relative_time(std::int64_t now, std::int64_t at) {
  // Far-apart times must not wrap around into the wrong sign.
  std::int64_t d = 0;
  // On overflow the builtin returns true and leaves the wrapped value in d. It is replaced by the
  // limit with the true sign: the minimum when now is before at, which reads kJustNow, and
  // otherwise the maximum, which reads as a count of months.
  if (__builtin_sub_overflow(now, at, &d))
    d = now < at ? std::numeric_limits<std::int64_t>::min()
                 : std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMinute = 60'000;
  constexpr std::int64_t kHour = 3'600'000;
  constexpr std::int64_t kDay = 86'400'000;
  constexpr std::int64_t kMonth = 2'592'000'000;  // 30 days
  // A time in the future gives a negative d and also ends here. The divisions below drop the
  // remainder, so 3'599'999 ms is 59 minutes and not yet an hour.
  if (d < kMinute) return std::string(texts::kJustNow);
  if (d < kHour) return std::to_string(d / kMinute).append(texts::kMinutesSuffix);
  if (d < kDay) return std::to_string(d / kHour).append(texts::kHoursSuffix);
  if (d < kMonth) return std::to_string(d / kDay).append(texts::kDaysSuffix);
  return std::to_string(d / kMonth).append(texts::kMonthsSuffix);
}

namespace {

// A session with its sort keys worked out once.
struct Ranked {
  // Points into the caller's sessions, so that sorting moves these small records and not whole
  // sessions.
  const Session* session;
  std::optional<std::int64_t> activity;
};

// Ascending, with no value before every value.
int ascending_none_first(const std::optional<std::int64_t>& a,
                         const std::optional<std::int64_t>& b) {
  // Two absent values are equal too, so past this line at least one is present, and the
  // dereference below is reached only with both.
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return *a < *b ? -1 : 1;
}

// Descending, with no value after every value.
int descending_none_last(const std::optional<std::int64_t>& a,
                         const std::optional<std::int64_t>& b) {
  if (a == b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  return *a > *b ? -1 : 1;
}

// The hand-made place counts only until the session was active after it.
std::optional<std::int64_t> effective_manual_order(const Ranked& r) {
  const auto& d = r.session->details;
  if (!d.manual_order || !d.manual_at_ms) return std::nullopt;
  // The comparison is strict. For a place made at 100, activity at 100 keeps it and activity at
  // 101 gives it up.
  if (r.activity && *r.activity > *d.manual_at_ms) return std::nullopt;
  return d.manual_order;
}

// Equal activity is decided by the later start. If that ties as well, both directions return
// false, and the stable sort then keeps the input order.
bool recency_before(const Ranked& a, const Ranked& b) {
  if (const int c = descending_none_last(a.activity, b.activity)) return c < 0;
  return descending_none_last(a.session->details.started_at_ms, b.session->details.started_at_ms) <
         0;
}

// A pinned session without a pin order stands before one with order 0.
bool pinned_before(const Ranked& a, const Ranked& b) {
  if (const int c =
          ascending_none_first(a.session->details.pin_order, b.session->details.pin_order))
    return c < 0;
  return recency_before(a, b);
}

// Sessions without a valid manual place come first, by recency. One that becomes active after it
// was placed therefore moves above those still in their places.
bool unpinned_before(const Ranked& a, const Ranked& b) {
  if (const int c = ascending_none_first(effective_manual_order(a), effective_manual_order(b)))
    return c < 0;
  return recency_before(a, b);
}

}  // namespace

namespace {

// The iteration comes in as a callable, so that spans of sessions and spans of session pointers
// share one filter and one order. It must pass references to the sessions themselves: their
// addresses are kept in the result, and a copy made for the call would leave them dangling.
template <class Each>
GroupRows ranked_rows(Each each, std::string_view folder, std::int64_t now) {
  std::vector<Ranked> pinned;
  std::vector<Ranked> others;
  each([&](const Session& s) {
    // Folders are compared as exact text, so "/work/project/" is not "/work/project".
    if (s.cwd != folder || s.details.archived) return;
    (s.details.pinned ? pinned : others).push_back({&s, activity_ms(s)});
  });
  std::ranges::stable_sort(pinned, pinned_before);
  std::ranges::stable_sort(others, unpinned_before);

  GroupRows out;
  // Splitting off the folded rows after the sorts keeps pinned before unpinned, and the sorted
  // order, in both output lists.
  for (const auto* list : {&pinned, &others}) {
    for (const Ranked& r : *list)
      (folded(*r.session, now) ? out.folded : out.shown).push_back(r.session);
  }
  return out;
}

}  // namespace

GroupRows group_rows(std::span<const Session> sessions, std::string_view folder, std::int64_t now) {
  return ranked_rows(
      [&](const auto& f) {
        for (const Session& s : sessions) f(s);
      },
      folder, now);
}

GroupRows group_rows(std::span<const Session* const> sessions, std::string_view folder,
                     std::int64_t now) {
  return ranked_rows(
      [&](const auto& f) {
        for (const Session* s : sessions) f(*s);
      },
      folder, now);
}

namespace {

// The launcher's title applies only while the session's title came from the launcher and the user
// has set none. An unknown launcher id or an empty launcher title falls back to the session's own.
std::string row_title(const Session& s, std::span<const LauncherDefinition> launchers) {
  const auto& d = s.details;
  if (d.title_source == "launcher" && !d.user_title) {
    const auto it = std::ranges::find(launchers, d.launcher_id, &LauncherDefinition::id);
    if (it != launchers.end() && !it->title.empty()) return it->title;
  }
  return s.title;
}

std::optional<std::string> row_context(const Session& s) {
  const auto& attention = s.details.attention;
  if (!attention || !attention->context) return std::nullopt;
  // Trimming only decides whether there is anything to show; the context itself is returned with
  // its spaces.
  if (text::trim_white_space(*attention->context).empty()) return std::nullopt;
  return attention->context;
}

}  // namespace

Row make_row(const Session& s, std::span<const LauncherDefinition> launchers) {
  const auto& d = s.details;
  // Rows are built as synced, so a row's label is never kNotSynced.
  const Status status = signal(s, true);
  const bool live = is_live(s);
  const bool agent = d.provider_id.has_value();
  Row row;
  row.launch_id = s.launch_id;
  row.session_id = s.session_id;
  row.title = row_title(s, launchers);
  row.label = std::string(status.label);
  row.tone = status.tone;
  row.unread = d.unread;
  row.pinned = d.pinned;
  row.live = live;
  row.launcher_id = d.launcher_id;
  // Outside a turn in progress the tool stays unset, so one left over from an earlier turn does
  // not show.
  if (s.agent_state == AgentState::Submitted || s.agent_state == AgentState::Running)
    row.tool = d.current_tool;
  row.activity_ms = activity_ms(s);
  row.read_turn = read_turn(s);
  row.marked_unread = d.marked_unread;
  row.restartable = live && !d.archived && agent && d.can_resume;
  row.resumable = domain::is_ended(s.phase) && !d.archived && agent && d.can_resume;
  row.auto_resumable = auto_resumable(s);
  // The mode is set even if the session cannot resume: it is then Fresh, while restartable is
  // false. An ended session has no mode.
  if (live && !d.archived && agent)
    row.restart_mode = d.can_resume ? RestartMode::Resume : RestartMode::Fresh;
  row.context = row_context(s);
  return row;
}

namespace {

// The path's last component as text, "" when it has none ("/", "..").
std::string last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are already cut, though a lone "/" stays and gives an empty name.
  // "/work/app/" gives "app".
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return text::valid_utf8(name);
}

}  // namespace

std::string group_title(std::string_view cwd, std::optional<std::string_view> workspace_title) {
  // A title that merely repeats the path counts as none, so "/work/app" titled "/work/app" shows
  // as "app".
  if (workspace_title && !workspace_title->empty() && *workspace_title != cwd)
    return std::string(*workspace_title);
  std::string name = last_component(cwd);
  // A path without a usable last component, such as "/", shows as itself.
  return name.empty() ? std::string(cwd) : name;
}

Group make_group(std::span<const Session> sessions, std::string cwd,
                 std::optional<std::string_view> workspace_title, bool can_start,
                 std::span<const LauncherDefinition> launchers, std::int64_t now) {
  Group group;
  group.title = group_title(cwd, workspace_title);
  const GroupRows rows = group_rows(sessions, cwd, now);
  for (const Session* s : rows.shown) group.rows.push_back(make_row(*s, launchers));
  for (const Session* s : rows.folded) group.folded.push_back(make_row(*s, launchers));
  // The folder may be moved only now, after the title and the rows have been worked out from it.
  group.cwd = std::move(cwd);
  group.can_start = can_start;
  return group;
}

std::string project_name(const Snapshot& snapshot, std::string_view folder) {
  for (const Workspace& w : snapshot.workspaces) {
    // A matching workspace with a useless title does not end the search: with titles "" and
    // "Second" for the same path, the result is "Second".
    if (w.path == folder && !w.title.empty() && w.title != folder) return w.title;
  }
  return group_title(folder, std::nullopt);
}

Group group(const Snapshot& snapshot, std::string folder, std::string title, std::int64_t now) {
  Group out;
  const GroupRows rows = group_rows(snapshot.sessions, folder, now);
  for (const Session* s : rows.shown) out.rows.push_back(make_row(*s, snapshot.launchers));
  for (const Session* s : rows.folded) out.folded.push_back(make_row(*s, snapshot.launchers));
  // Starting is possible in a known workspace or worktree. A loose folder, listed only because a
  // session runs there, gives false.
  out.can_start =
      std::ranges::find(snapshot.workspaces, folder, &Workspace::path) !=
          snapshot.workspaces.end() ||
      std::ranges::find(snapshot.worktrees, folder, &Worktree::path) != snapshot.worktrees.end();
  // Must follow the lookups above, which still read folder.
  out.cwd = std::move(folder);
  out.title = std::move(title);
  return out;
}

namespace {

void add_folder(std::vector<std::string>& folders, const std::string& folder) {
  // Keeps the position of the first mention, so loose folders stay in the order in which their
  // sessions appear.
  if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
}

// The project folders in sidebar order.
std::vector<std::string> project_folders(const Snapshot& snapshot) {
  std::vector<std::string> folders;
  for (const Workspace& w : snapshot.workspaces) folders.push_back(w.path);
  for (const Session& s : snapshot.sessions) {
    if (s.details.archived) continue;
    // The session's cwd must equal the worktree's path exactly; a session in a subfolder of it
    // gets a folder of its own.
    const auto tree = std::ranges::find(snapshot.worktrees, s.cwd, &Worktree::path);
    // A worktree session shows under its worktree's project; when that
    // project is not listed yet it is listed here rather than the session
    // being lost.
    add_folder(folders, tree == snapshot.worktrees.end() ? s.cwd : tree->workspace_id);
  }
  return folders;
}

}  // namespace

std::vector<Group> sidebar(const Snapshot& snapshot, std::int64_t now) {
  std::vector<Group> groups;
  // The returned vector lives until the loop ends, so its strings can be moved out. The title has
  // to be computed first, while folder still holds its text.
  for (std::string& folder : project_folders(snapshot)) {
    std::string title = project_name(snapshot, folder);
    Group project = group(snapshot, std::move(folder), std::move(title), now);
    // Compares with project.cwd because folder has been moved from. Worktrees without sessions are
    // added too, but only under a project that is listed.
    for (const Worktree& t : snapshot.worktrees) {
      if (t.workspace_id == project.cwd)
        project.worktrees.push_back(group(snapshot, t.path, t.purpose, now));
    }
    groups.push_back(std::move(project));
  }
  return groups;
}

}  // namespace tarv::display
