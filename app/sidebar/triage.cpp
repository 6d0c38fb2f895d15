/*
 * Sorts sessions into the board's buckets and derives all that the board shows from them.
 * project_triage classifies each unarchived session once, counts before any filter, builds the
 * project chips, then filters, sorts by activity and fills the lists of launch ids. The result
 * points into the caller's sessions, so it must not outlive them. TriageCache keeps the last
 * result under a key made from its inputs, and card_context words a single card from the bucket it
 * was given.
 */
#include "sidebar/triage.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "shell/text_fold.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app::activity {

namespace {

using protocol::Tone;

// False when there is no result at all, so callers need not test for one first.
bool finished(const std::optional<display::Status>& r) {
  return r && (r->tone == Tone::Done || r->tone == Tone::Failed);
}

// A session running in a work copy is counted under the project the copy belongs to, not under the
// copy's folder. Paths must be equal: a session in a subfolder of a copy keeps its own cwd as key.
// The view points into the session or the worktree list.
std::string_view project_key(const Session& s, std::span<const protocol::Worktree> worktrees) {
  for (const auto& w : worktrees)
    if (w.path == s.cwd) return w.workspace_id;
  return s.cwd;
}

// A tool name left over after the turn has ended is ignored.
bool tool_shown(const Session& s) {
  return (s.agent_state == domain::AgentState::Submitted ||
          s.agent_state == domain::AgentState::Running) &&
         s.details.current_tool;
}

std::optional<std::string> trimmed_context(const Session& s) {
  if (!s.details.attention || !s.details.attention->context) return std::nullopt;
  auto t = text::trim_white_space(*s.details.attention->context);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::uint32_t attention_colour(std::uint8_t scheme) { return scheme == 0 ? 0xC27803 : 0xFFB900; }
std::uint32_t danger_colour(std::uint8_t scheme) { return scheme == 0 ? 0xDC2626 : 0xFB414A; }

}  // namespace

// The launcher's current title is looked up at each call; a missing launcher or an empty title
// falls back to the session's own.
std::string session_title(const Session& s, std::span<const api::Launcher> launchers) {
  if (s.details.title_source == "launcher" && !s.details.user_title) {
    if (const auto* l = api::find_launcher(launchers, s.details.launcher_id);
        l && !l->title.empty())
      return l->title;
  }
  return s.title;
}

// The live tone goes first: a session marked unread by hand is not unread while it works or needs
// attention, and becomes so again once that tone passes.
bool is_unread(const Session& s, bool synced) {
  auto tone = display::signal(s, synced).tone;
  if (tone == Tone::Attention || tone == Tone::Working) return false;
  return tone == Tone::Done || tone == Tone::Failed || s.details.unread || s.details.marked_unread;
}

TriageBucket classify_bucket(const Session& s, bool synced, const std::set<std::string>* frozen) {
  auto tone = display::signal(s, synced).tone;
  if (tone == Tone::Attention) return TriageBucket::Attention;
  if (tone == Tone::Working) return TriageBucket::Working;
  if (is_unread(s, synced)) return TriageBucket::Unread;
  auto last = display::last_result(s);
  // A frozen entry stays in Unread after it has been read, so its row does not jump away. It needs
  // a finished result: a frozen launch without one falls through to Idle.
  if (frozen && frozen->contains(s.launch_id) && finished(last)) return TriageBucket::Unread;
  if (finished(last)) return TriageBucket::Read;
  return TriageBucket::Idle;
}

bool matches_query(const Session& s, std::u32string_view query,
                   std::span<const api::Launcher> launchers, std::string_view project_name) {
  if (query.empty()) return true;
  auto has = [&](std::string_view t) { return text_fold::contains(text_fold::lower(t), query); };
  if (has(session_title(s, launchers)) || has(project_name)) return true;
  if (s.details.attention && s.details.attention->context && has(*s.details.attention->context))
    return true;
  if (tool_shown(s) && has(*s.details.current_tool)) return true;
  // The launcher's title is tried on its own, so a renamed session is still found by the launcher
  // it came from.
  const auto* l = api::find_launcher(launchers, s.details.launcher_id);
  return l && has(l->title);
}

TriageProjection project_triage(const TriageInputs& in) {
  TriageProjection out;
  auto q = text_fold::query(in.query);
  std::vector<const Session*> taken;
  // Archived sessions are dropped here, before counting, so they appear in no list, count or chip.
  for (const auto& s : in.sessions)
    if (!s.details.archived) taken.push_back(&s);

  // Each session's bucket is worked out once, for the counts and the lists.
  std::vector<TriageBucket> buckets;
  buckets.reserve(taken.size());
  // The map's order gives the byte order of the chips for folders that no group names.
  std::map<std::string_view, unsigned> per_project;
  for (const auto* s : taken) {
    auto b = buckets.emplace_back(classify_bucket(*s, in.synced, in.frozen));
    if (b == TriageBucket::Attention) ++out.attention_count;
    if (b == TriageBucket::Working) ++out.working_count;
    // The bucket also holds frozen entries that are already read; they are listed but must not
    // raise the count.
    if (b == TriageBucket::Unread && is_unread(*s, in.synced)) ++out.unread_count;
    if (b != TriageBucket::Idle) ++out.active_count;
    ++per_project[project_key(*s, in.worktrees)];
  }

  std::set<std::string_view> named;
  // Groups come first, in the order given. One without sessions gets a chip only while it is the
  // chosen project, with count 0, so that the choice stays visible.
  for (const auto& g : in.groups) {
    named.insert(g.folder);
    auto it = per_project.find(g.folder);
    if (it != per_project.end())
      out.projects.push_back({g.folder, g.name, it->second});
    else if (in.project && *in.project == g.folder)
      out.projects.push_back({g.folder, g.name, 0});
  }
  for (const auto& [key, count] : per_project)
    if (!named.contains(key))
      out.projects.push_back({std::string(key), sidebar::project_name(in.workspaces, key), count});

  std::optional<std::string> filter;
  // A project unknown to both chips and sessions leaves the filter unset, and the whole board is
  // shown.
  if (in.project) {
    bool known = std::any_of(out.projects.begin(), out.projects.end(),
                             [&](const ProjectChip& c) { return c.path == *in.project; }) ||
                 per_project.contains(*in.project);
    if (known) filter = in.project;
  }

  // A project's name is worked out once per folder, and only to match a query.
  std::unordered_map<std::string_view, std::string> names;
  auto name_of = [&](const Session& s) -> std::string_view {
    auto [it, fresh] = names.try_emplace(s.cwd);
    if (fresh) it->second = sidebar::project_name(in.workspaces, s.cwd);
    return it->second;
  };
  // Filters apply only from here on, so counts and chips describe all the sessions whatever the
  // query or project. buckets[i] belongs to taken[i], so the two must stay in step.
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const auto* s = taken[i];
    if (filter && project_key(*s, in.worktrees) != *filter) continue;
    if (!q.empty() && !matches_query(*s, q, in.launchers, name_of(*s))) continue;
    switch (buckets[i]) {
      case TriageBucket::Attention: out.attention.push_back(s); break;
      case TriageBucket::Working: out.working.push_back(s); break;
      case TriageBucket::Unread: out.unread.push_back(s); break;
      case TriageBucket::Read: out.read.push_back(s); break;
      case TriageBucket::Idle: out.idle.push_back(s); break;
    }
  }
  // Newest activity first. Each row's time is read once, not at every
  // comparison: the idle bucket alone may hold thousands of rows.
  using Keyed = std::pair<std::optional<std::int64_t>, const Session*>;
  auto by_activity = [](const Keyed& a, const Keyed& b) {
    const auto& [ta, sa] = a;
    const auto& [tb, sb] = b;
    if (ta && tb && *ta != *tb) return *ta > *tb;
    // Rows with a time go before rows without. Comparing such pairs by id instead would break the
    // sort's ordering: z at 5 goes before a at 4, a before an untimed m, and m before z, which is
    // a circle.
    if (ta.has_value() != tb.has_value()) return ta.has_value();
    // Equal times fall back to the launch id, so rows do not swap places between renders.
    return sa->launch_id < sb->launch_id;
  };
  std::vector<Keyed> keyed;
  for (auto* list : {&out.attention, &out.working, &out.unread, &out.read, &out.idle}) {
    keyed.clear();
    keyed.reserve(list->size());
    for (const auto* s : *list) keyed.emplace_back(display::activity_ms(*s), s);
    std::stable_sort(keyed.begin(), keyed.end(), by_activity);
    for (std::size_t i = 0; i < keyed.size(); ++i) (*list)[i] = keyed[i].second;
  }
  // Cut after sorting, so the oldest rows are the ones to go; active_count still includes them.
  if (out.read.size() > 40) out.read.resize(40);

  for (const auto* s : out.unread) {
    // Only unread rows with a turn to mark as read, or a mark set by hand, are listed as readable.
    if (display::read_turn(*s) || s->details.marked_unread) out.readable.push_back(s->launch_id);
    if (!is_unread(*s, in.synced) && in.frozen && in.frozen->contains(s->launch_id))
      out.has_frozen = true;
  }
  // Attention goes before unread, and frozen rows that are already read are left out.
  for (const auto* s : out.attention) out.urgent.push_back(s->launch_id);
  for (const auto* s : out.unread)
    if (is_unread(*s, in.synced)) out.urgent.push_back(s->launch_id);

  auto add_wall = [&](const Session* s) {
    // Holds six launches at most: with five there is room for one more, with six the call returns.
    // The search below keeps a launch from appearing twice.
    if (out.wall.size() > 5) return;
    if (std::find(out.wall.begin(), out.wall.end(), s->launch_id) == out.wall.end())
      out.wall.push_back(s->launch_id);
  };
  for (const auto* s : out.attention) add_wall(s);
  for (const auto* s : out.working) add_wall(s);
  for (const auto* s : out.unread)
    if (is_unread(*s, in.synced)) add_wall(s);
  return out;
}

// Sessions, worktrees, workspaces and launchers are compared by address and length, which is cheap
// for long lists. An edit in place alters neither, so it shows only through the change count.
TriageCache::Key TriageCache::key_of(const TriageInputs& in) {
  Key k;
  k.changes = in.changes.value_or(0);
  k.data = in.sessions.data();
  k.size = in.sessions.size();
  k.groups.assign(in.groups.begin(), in.groups.end());
  k.worktrees = in.worktrees.data();
  k.worktree_count = in.worktrees.size();
  k.workspaces = in.workspaces.data();
  k.workspace_count = in.workspaces.size();
  k.launchers = in.launchers.data();
  k.launcher_count = in.launchers.size();
  k.synced = in.synced;
  k.query = in.query;
  k.project = in.project;
  // Copied by value, as the groups, query and project are, since the set can change behind the
  // same pointer.
  if (in.frozen) k.frozen = *in.frozen;
  return k;
}

const TriageProjection& TriageCache::of(const TriageInputs& in) {
  if (!in.changes) {
    // Dropping the key matters: otherwise a later call matching the old key would be given the
    // projection of these uncounted inputs.
    key_.reset();
    projection_ = project_triage(in);
    return projection_;
  }
  auto key = key_of(in);
  // An empty key_ differs from any key, so the first call always works the projection out. The key
  // is stored last, so if project_triage throws, the old key and projection still match.
  if (key_ != key) {
    projection_ = project_triage(in);
    key_ = std::move(key);
  }
  return projection_;
}

std::optional<CardContext> card_context(const Session& s, TriageBucket bucket, bool synced,
                                        std::uint8_t scheme) {
  auto sig = display::signal(s, synced);
  auto context = trimmed_context(s);
  switch (bucket) {
    case TriageBucket::Attention:
      // The label serves as text too when there is no context, so an attention card is never
      // without a line.
      return CardContext{std::pair{std::string(sig.label), attention_colour(scheme)},
                         context ? *context : std::string(sig.label)};
    case TriageBucket::Working: {
      if (!tool_shown(s)) return std::nullopt;
      auto tool = text::trim_white_space(*s.details.current_tool);
      if (tool.empty()) return std::nullopt;
      return CardContext{std::nullopt, std::string(tool)};
    }
    case TriageBucket::Unread:
    case TriageBucket::Read: {
      // The last finished result is preferred to the live signal, which is used only when there is
      // no result.
      auto last = display::last_result(s);
      std::string label(last ? last->label : sig.label);
      bool failed = last ? last->tone == Tone::Failed : sig.tone == Tone::Failed;
      // The text stays empty when the context merely repeats the label already on the badge.
      if (failed)
        return CardContext{std::pair{label, danger_colour(scheme)},
                           context && *context != label ? *context : std::string()};
      if (!context) return std::nullopt;
      return CardContext{std::nullopt, *context};
    }
    case TriageBucket::Idle: {
      if (s.phase == domain::LaunchPhase::Exited) {
        const auto& end = s.details.physical_end;
        // Counts as interrupted only without an exit code and with an end record for this very
        // launch. A record of another launch, or an exit code of 0, gives the plain exit line.
        if (!s.exit_code && end && end->launch_id == s.launch_id &&
            (end->reason == domain::PhysicalEndReason::ProcessesAbsent ||
             end->reason == domain::PhysicalEndReason::HostReboot))
          return CardContext{std::nullopt, "运行被中断 · 点击可恢复"};
        return CardContext{std::nullopt, "进程已退出"};
      }
      // A stopped run says so, as an exited one does: without the line its
      // card reads like an idle agent that still runs.
      if (s.phase == domain::LaunchPhase::Stopped)
        return CardContext{std::nullopt, std::string(display::physical(s))};
      // Reached only for phases other than Exited and Stopped, so an ended plain terminal shows
      // how it ended instead.
      if (!s.details.provider_id) return CardContext{std::nullopt, "普通终端"};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace tarv::app::activity
