/*
 * Works out what the sidebar lists: the project groups, each group's rows and their order, and
 * which rows a cap leaves out. The group and row functions only read `Inputs`, and the rows they
 * return point into its sessions, so they last only as long as that list stays where it is. A
 * folder index spares them full scans; its cache either rebuilds it or applies recorded edits to
 * it. `set_engaged` writes to `State` the row order that `group_rows` later merges into the fresh
 * one.
 */
#include "sidebar/sidebar_model.hpp"

#include <algorithm>
#include <unordered_set>

#include "tarv/text/utf8.hpp"

namespace tarv::app::sidebar {

namespace {

bool is_worktree_path(const Inputs& in, std::string_view path) {
  return std::any_of(in.worktrees.begin(), in.worktrees.end(),
                     [&](const protocol::Worktree& w) { return w.path == path; });
}

const protocol::Workspace* workspace_at(std::span<const protocol::Workspace> ws,
                                        std::string_view folder) {
  for (const auto& w : ws)
    if (w.path == folder) return &w;
  return nullptr;
}

}  // namespace

// The key views in `order` and the pointer `last` rely on the map's nodes: an unordered_map leaves
// keys and values in place when it rehashes, so later insertions do not disturb them. A folder
// whose sessions are all archived gets no entry.
FolderIndex index_folders(std::span<const Session> sessions) {
  FolderIndex out;
  // Sessions of one folder often follow each other: those skip the lookup.
  std::vector<const Session*>* last = nullptr;
  std::string_view last_folder;
  for (const auto& s : sessions) {
    if (s.details.archived) continue;
    if (!last || s.cwd != last_folder) {
      auto [it, added] = out.folders.try_emplace(s.cwd);
      if (added) out.order.push_back(it->first);
      last = &it->second;
      last_folder = it->first;
    }
    last->push_back(&s);
  }
  return out;
}

const FolderIndex& FolderIndexCache::of(std::span<const Session> sessions, std::uint64_t changes,
                                        const ListEdits* edits) {
  if (current(sessions, changes)) return index_;
  followed_ = edits && follows(sessions, changes, *edits);
  if (followed_)
    follow(sessions, *edits);
  else {
    index_ = index_folders(sessions);
    // A rebuild drops the old `touched` numbers, and the new `built` is higher than any number
    // given before, so each folder reads as changed. That is why the counter lives in the cache
    // and not in the index.
    index_.built = ++next_;
  }
  // Written after `follow`, which needs the old count to skip the edits it has already applied.
  changes_ = changes;
  data_ = sessions.data();
  size_ = sessions.size();
  return index_;
}

bool ListEdits::carry(std::uint64_t taken, const Session* taken_data, std::size_t taken_size,
                      std::span<const Session> sessions, std::uint64_t changes) const {
  if (taken < from || taken > to || changes != to) return false;
  if (taken_data != data || sessions.data() != data) return false;
  // Counts the appends up to `taken` to find how long the list was then. With 10 sessions before
  // and appends at changes 6 and 8, a result taken at 7 must have seen 11.
  std::size_t size = size_before;
  for (const auto& p : placed) {
    // `follow` uses these positions unchecked, so one beyond the list rejects the edits as a
    // whole.
    if (p.at >= sessions.size()) return false;
    if (p.appended && p.change <= taken) ++size;
  }
  return size == taken_size;
}

bool FolderIndexCache::follows(std::span<const Session> sessions, std::uint64_t changes,
                               const ListEdits& edits) const {
  return changes_ && edits.carry(*changes_, data_, size_, sessions, changes);
}

void FolderIndexCache::follow(std::span<const Session> sessions, const ListEdits& edits) {
  // Each folder's rows stay in list order, which is their storage order.
  const std::less<const Session*> before;
  bool folders_moved = false;
  for (const auto& p : edits.placed) {
    if (p.change <= *changes_) continue;  // already followed
    // The session as it stands after all the edits, not after this one. If it went from A to B and
    // then to C, the first edit takes it out of A and puts it into C; the second finds nothing in
    // B and sees it already in C.
    const Session* s = &sessions[p.at];
    // Its folder's facts move even when its rows do not (a new state).
    touch(s->cwd);
    if (p.was) touch(*p.was);
    // Changed where it stands (a new title, a new state): the index holds it.
    if (p.was && *p.was == s->cwd && !s->details.archived) continue;
    if (p.was) {
      auto it = index_.folders.find(*p.was);
      if (it != index_.folders.end()) {
        auto& rows = it->second;
        // Rows are sorted by address, so the session's own address finds its place. An earlier
        // edit of the same run may have removed it, hence the check.
        const auto at = std::lower_bound(rows.begin(), rows.end(), s, before);
        if (at != rows.end() && *at == s) rows.erase(at);
        if (rows.empty()) {
          // Its view in the order goes with it before the key is gone.
          std::erase(index_.order, std::string_view(it->first));
          index_.folders.erase(it);
        }
        folders_moved = true;
      }
    }
    // Where it is listed now (a later delta of the same edits may move it
    // again: it is put there once).
    if (s->details.archived) continue;
    auto [it, added] = index_.folders.try_emplace(s->cwd);
    auto& rows = it->second;
    const auto at = std::lower_bound(rows.begin(), rows.end(), s, before);
    if (at == rows.end() || *at != s) rows.insert(at, s);
    if (added) index_.order.push_back(it->first);
    folders_moved = true;
  }
  // The folders come in the order of their first listed session.
  if (folders_moved)
    std::ranges::sort(index_.order, before, [&](std::string_view folder) {
      // `front` needs a row: folders left empty were erased above, and an added one has received
      // its session.
      return index_.folders.find(folder)->second.front();
    });
}

// Gives the folder a new number even when none of its rows is left, so facts kept under the old
// number no longer match. The key is copied only on the first touch.
void FolderIndexCache::touch(std::string_view folder) {
  if (auto it = index_.touched.find(folder); it != index_.touched.end())
    it->second = ++next_;
  else
    index_.touched.emplace(std::string(folder), ++next_);
}

std::optional<std::span<const Session* const>> indexed(const Inputs& in, std::string_view folder) {
  if (!in.by_folder) return std::nullopt;
  auto it = in.by_folder->folders.find(folder);
  // A folder missing from the index has no listed sessions. That differs from having no index, for
  // which `fresh_rows` falls back to the whole list.
  if (it == in.by_folder->folders.end()) return std::span<const Session* const>();
  return std::span<const Session* const>(it->second);
}

std::string project_name(std::span<const protocol::Workspace> workspaces, std::string_view folder) {
  const auto* w = workspace_at(workspaces, folder);
  std::optional<std::string_view> title;
  if (w) title = w->title;
  return display::group_title(folder, title);
}

std::string project_name(std::span<const protocol::Workspace> workspaces,
                         std::span<const protocol::Worktree> worktrees, std::string_view folder) {
  for (const auto& t : worktrees) {
    if (t.path != folder) continue;
    const protocol::Workspace* owner = nullptr;
    for (const auto& w : workspaces)
      if (w.id == t.workspace_id) owner = &w;
    // An owner missing from the catalogue leaves its id to be named as if it were a folder. A
    // worktree with the purpose "login" in a project titled "Shop" reads "Shop ⑂ login".
    const auto project = project_name(
        workspaces, owner ? std::string_view(owner->path) : std::string_view(t.workspace_id));
    return project + " ⑂ " + t.purpose;
  }
  return project_name(workspaces, folder);
}

std::vector<ProjectGroup> groups(const Inputs& in) {
  std::vector<ProjectGroup> out;
  // Ten thousand sessions in a few hundred folders: looked up, not scanned.
  std::unordered_set<std::string_view> present, worktree_paths;
  for (const auto& w : in.worktrees) worktree_paths.insert(w.path);
  std::unordered_map<std::string_view, const protocol::Workspace*> projects;
  for (const auto& w : in.workspaces) projects.emplace(w.path, &w);
  auto add = [&](std::string_view folder) {
    if (!present.insert(folder).second) return;
    const auto it = projects.find(folder);
    std::optional<std::string_view> title;
    if (it != projects.end()) title = it->second->title;
    out.push_back({std::string(folder), display::group_title(folder, title)});
  };
  for (const auto& w : in.workspaces) add(w.path);
  if (in.by_folder) {
    // The index's order already leaves out archived sessions and repeats, so both branches add the
    // same folders in the same order.
    for (const auto folder : in.by_folder->order)
      if (!worktree_paths.contains(folder)) add(folder);
  } else {
    for (const auto& s : in.sessions) {
      if (s.details.archived || present.contains(s.cwd) || worktree_paths.contains(s.cwd)) continue;
      add(s.cwd);
    }
  }
  auto cwd = text::valid_utf8(in.cwd);
  if (!present.contains(cwd) &&
      (in.launch_workspace || !in.workspaces.empty() || !in.sessions.empty()))
    out.push_back({cwd, project_name(in.workspaces, cwd)});
  return out;
}

// Has to follow the same rules as `groups`, or the layout is chosen for a different number of
// groups than is drawn. With a limit of 2, two registered projects settle the answer before any
// session is read.
std::size_t group_count_up_to(const Inputs& in, std::size_t limit) {
  std::unordered_set<std::string_view> present;
  auto add = [&](std::string_view folder) {
    present.insert(folder);
    return present.size() >= limit;
  };
  for (const auto& w : in.workspaces)
    if (add(w.path)) return limit;
  std::unordered_set<std::string_view> worktree_paths;
  for (const auto& w : in.worktrees) worktree_paths.insert(w.path);
  for (const auto& s : in.sessions) {
    if (s.details.archived || present.contains(s.cwd) || worktree_paths.contains(s.cwd)) continue;
    if (add(s.cwd)) return limit;
  }
  const auto cwd = text::valid_utf8(in.cwd);
  if (!present.contains(cwd) &&
      (in.launch_workspace || !in.workspaces.empty() || !in.sessions.empty()))
    present.insert(cwd);
  return std::min(present.size(), limit);
}

namespace {

display::GroupRows fresh_rows(const Inputs& in, std::string_view key, std::int64_t now) {
  if (auto listed = indexed(in, key)) return display::group_rows(*listed, key, now);
  return display::group_rows(in.sessions, key, now);
}

}  // namespace

GroupRows group_rows(const Inputs& in, const State& st, std::string_view key, std::int64_t now) {
  auto fresh = fresh_rows(in, key, now);
  GroupRows out{std::move(fresh.shown), std::move(fresh.folded)};
  // Only shown rows are held; folded rows keep their fresh order.
  if (auto held = st.held_orders.find(std::string(key)); held != st.held_orders.end())
    out.shown = merge_held_order(out.shown, held->second);
  return out;
}

std::size_t group_row_limit(const Inputs& in, std::string_view key) {
  // A project gets 15 rows side by side; worktree blocks, and projects in the other layouts, get
  // 5.
  return in.layout == Layout::SideBySide && !is_worktree_path(in, key) ? 15 : 5;
}

CappedRows cap_group_rows(const Rows& rows, std::size_t limit, bool expanded,
                          const std::optional<std::string>& selected_launch, bool synced) {
  Rows kept;
  std::size_t hidden = 0;
  // With 8 plain rows, a limit of 5 and the seventh pinned, 6 are kept and 2 hidden.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Session& s = *rows[i];
    bool stays = i < limit || s.details.pinned ||
                 (selected_launch && s.launch_id == *selected_launch) || display::needs_you(s) ||
                 s.details.marked_unread ||
                 display::signal(s, synced).tone == protocol::Tone::Working;
    if (stays)
      kept.push_back(rows[i]);
    else
      ++hidden;
  }
  // `capped` says that there is something to fold away, even while expanded: then all rows come
  // back with `hidden` 0 and `capped` true. If each row past the limit has its own reason to stay,
  // `capped` is false.
  if (!expanded && hidden > 0) return {std::move(kept), hidden, true};
  return {rows, 0, hidden > 0};
}

// Pinned rows come first in fresh order, then rows the held order does not know, then the held
// ones. With a, b, c held and c, d, a shown, none pinned, the result is d, a, c.
Rows merge_held_order(const Rows& shown, const std::vector<std::string>& held) {
  if (held.empty()) return shown;
  Rows pinned, fresh;
  std::vector<std::pair<std::size_t, const Session*>> kept;
  for (const auto* s : shown) {
    if (s->details.pinned) {
      pinned.push_back(s);
      continue;
    }
    auto at = std::find(held.begin(), held.end(), s->launch_id);
    if (at == held.end())
      fresh.push_back(s);
    else
      kept.emplace_back(static_cast<std::size_t>(at - held.begin()), s);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Rows out = std::move(pinned);
  out.insert(out.end(), fresh.begin(), fresh.end());
  for (const auto& [_, s] : kept) out.push_back(s);
  return out;
}

bool set_engaged(State& st, const Inputs& in, bool engaged, bool dragging, std::int64_t now) {
  if (st.engaged == engaged) return false;
  st.engaged = engaged;
  if (engaged) {
    std::map<std::string, std::vector<std::string>> held;
    auto capture = [&](const std::string& key) {
      auto fresh = fresh_rows(in, key, now);
      auto& ids = held[key];
      for (const auto* s : fresh.shown) ids.push_back(s->launch_id);
    };
    for (const auto& g : groups(in)) {
      capture(g.folder);
      for (const auto& w : in.worktrees)
        if (w.workspace_id == g.folder) capture(w.path);
    }
    st.held_orders = std::move(held);
    return true;
  }
  // Leaving during a drag, or with nothing held, returns false although `engaged` itself has
  // changed.
  if (!st.held_orders.empty() && !dragging) {
    st.held_orders.clear();
    return true;
  }
  return false;
}

std::string badge_text(unsigned n) { return n < 10 ? std::to_string(n) : "9+"; }

}  // namespace tarv::app::sidebar
