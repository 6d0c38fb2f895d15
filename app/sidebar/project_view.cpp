/*
 * Maps folders to the listed projects and sums up the sessions of each project. The lookups build
 * on one another: project_in_view falls back to terminal_project_root, which hands the selected
 * session's folder or the current one to current_project_root. Counts and tones take the project's
 * own folder first, then each worktree that project_worktrees finds. Nothing is kept between
 * calls, and the returned worktree pointers point into the worktree list of the Inputs, so they
 * hold only while that list is left alone.
 */
#include "sidebar/project_view.hpp"

#include <algorithm>

#include "tarv/text/utf8.hpp"

namespace tarv::app::sidebar {

namespace {

// A worktree names its project by the project's folder; a project whose
// id differs from its path is matched by either.
bool belongs_to(const Inputs& in, const protocol::Worktree& w, std::string_view project) {
  if (w.workspace_id == project) return true;
  return std::any_of(
      in.workspaces.begin(), in.workspaces.end(),
      [&](const protocol::Workspace& ws) { return ws.path == project && ws.id == w.workspace_id; });
}

// Idle and Muted share rank 0, which project_tone reports as no tone at all.
int rank(protocol::Tone tone) {
  switch (tone) {
    case protocol::Tone::Attention: return 5;
    case protocol::Tone::Failed: return 4;
    case protocol::Tone::Done: return 3;
    case protocol::Tone::Working: return 2;
    case protocol::Tone::Idle:
    case protocol::Tone::Muted: break;
  }
  return 0;
}

}  // namespace

std::optional<std::string> current_project_root(const Inputs& in, std::span<const ProjectGroup> all,
                                                std::string_view folder) {
  std::string key(folder);
  for (const auto& w : in.worktrees)
    if (w.path == folder) {
      // The id itself stays the key when no workspace carries it, which still finds a group whose
      // folder equals the id. For a worktree /r/wt of workspace p1 with path /r, the key goes from
      // /r/wt to p1 to /r.
      key = w.workspace_id;
      // The worktree names its project by id: the project's folder is the group.
      for (const auto& ws : in.workspaces)
        if (ws.id == w.workspace_id) key = ws.path;
      break;
    }
  // Only a listed group's folder is handed back, so a folder outside every group ends in none.
  for (const auto& g : all)
    if (g.folder == key) return g.folder;
  return std::nullopt;
}

std::optional<std::string> terminal_project_root(const Inputs& in,
                                                 std::span<const ProjectGroup> all) {
  // A selected launch that is not among the sessions falls through to the current folder.
  if (in.selected_launch)
    for (const auto& s : in.sessions)
      if (s.launch_id == *in.selected_launch) return current_project_root(in, all, s.cwd);
  return current_project_root(in, all, text::valid_utf8(in.cwd));
}

std::optional<std::string> project_in_view(const Inputs& in, const State& st,
                                           std::span<const ProjectGroup> all) {
  // A browsed project that is no longer listed is passed over, and the selection decides again.
  if (st.browsing_project)
    for (const auto& g : all)
      if (g.folder == *st.browsing_project) return g.folder;
  if (auto root = terminal_project_root(in, all)) return root;
  if (!all.empty()) return all.front().folder;
  return std::nullopt;
}

std::vector<const protocol::Worktree*> project_worktrees(const Inputs& in,
                                                         std::string_view project) {
  std::vector<const protocol::Worktree*> out;
  for (const auto& w : in.worktrees)
    if (belongs_to(in, w, project)) out.push_back(&w);
  return out;
}

std::uint64_t folder_count(const Inputs& in, const protocol::FolderSessionCounts& counts,
                           std::string_view folder) {
  const auto listed = indexed(in, folder);
  const auto local =
      listed ? static_cast<std::uint64_t>(listed->size())
             : static_cast<std::uint64_t>(std::count_if(
                   in.sessions.begin(), in.sessions.end(), [&](const protocol::Session& s) {
                     return !s.details.archived && s.cwd == folder;
                   }));
  const auto* service = counts.find(folder);
  // Both numbers describe the same folder and may overlap, so the larger is taken, not the sum: 3
  // local and 5 from the service give 5.
  return service ? std::max(local, *service) : local;
}

std::uint64_t project_session_count(const Inputs& in, const protocol::FolderSessionCounts& counts,
                                    std::string_view project) {
  auto total = folder_count(in, counts, project);
  for (const auto* w : project_worktrees(in, project)) total += folder_count(in, counts, w->path);
  return total;
}

// Every session of the folders counts, shown or folded, in whatever order:
// the most urgent rank decides and each rank has one tone, so the rows
// need no sorting, no held order and no clock (a few hundred project rows
// each frame).
std::optional<protocol::Tone> project_tone(const Inputs& in, const State&, std::string_view project,
                                           std::int64_t) {
  std::optional<protocol::Tone> best;
  auto consider = [&](const protocol::Session& s) {
    const auto tone = display::signal(s, in.synced).tone;
    // Only the two rank 0 tones can tie while differing, and those end as none below, so the order
    // of the sessions does not change the result.
    if (!best || rank(tone) >= rank(*best)) best = tone;
  };
  auto folder = [&](std::string_view path) {
    if (auto listed = indexed(in, path)) {
      for (const auto* s : *listed) consider(*s);
      return;
    }
    for (const auto& s : in.sessions)
      if (!s.details.archived && s.cwd == path) consider(s);
  };
  folder(project);
  for (const auto* w : project_worktrees(in, project)) folder(w->path);
  if (!best || rank(*best) == 0) return std::nullopt;
  return best;
}

}  // namespace tarv::app::sidebar
