/*
 * Decides which stored layout matches the window's state, and rewrites the stored layouts when
 * sessions come and go. Reads go through one chain: current_board picks a key, layout_for turns it
 * into a layout, and current_layout accepts that layout when it holds the selection; kept_panes
 * and visible_panes then list its panes, or the selection alone. Liveness comes from the session
 * list, where a missing or archived session does not count. remove_board and sync_layout replace
 * the whole board map, so a pointer taken earlier from board() must be fetched again after them.
 */
#include "panes/boards.hpp"

#include <algorithm>
#include <cstring>
#include <set>

namespace tarv::app::panes {

const SessionFacts* find_session(const SessionList& sessions, std::string_view launch) {
  for (const SessionFacts& s : sessions)
    if (s.launch_id == launch) return &s;
  return nullptr;
}

bool is_live(const SessionList& sessions, std::string_view launch) {
  const SessionFacts* s = find_session(sessions, launch);
  return s && !s->archived;
}

std::vector<std::string> active_wall_ids(const SessionList& sessions,
                                         const std::vector<std::string>& candidates) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const std::string& id : candidates) {
    // The cap counts accepted ids, so dead or repeated candidates use up no place.
    if (ids.size() == active_wall_max) break;
    // The insert runs first, so a repeat is dropped without another session lookup. Candidates a,
    // a, b, c with b archived give a, c.
    if (!seen.insert(id).second || !is_live(sessions, id)) continue;
    ids.push_back(id);
  }
  return ids;
}

Layout* Boards::board(std::string_view key) { return const_cast<Layout*>(layouts.find(key)); }
const Layout* Boards::board(std::string_view key) const { return layouts.find(key); }

// Copies the other boards into a new map and puts it in place at the end; an unknown key leaves
// the content as it was.
void Boards::remove_board(std::string_view key) {
  BoardMap kept;
  for (const auto& [k, l] : layouts)
    if (k != key) kept.set(k, l);
  layouts = std::move(kept);
}

Layout* layout_for(Boards& boards, const BoardKey& key) {
  // A key without a project means the wall, so the folder is dereferenced only past this test.
  if (key.is_wall()) return boards.wall ? &*boards.wall : nullptr;
  return boards.board(*key.project);
}

const Layout* layout_for(const Boards& boards, const BoardKey& key) {
  if (key.is_wall()) return boards.wall ? &*boards.wall : nullptr;
  return boards.board(*key.project);
}

std::optional<BoardKey> current_board(const Boards& boards,
                                      const std::optional<std::string>& selection,
                                      const SessionFacts* selected) {
  if (boards.wall_open) return BoardKey::wall();
  if (!selection) return std::nullopt;
  // The folder is returned whether or not it has a board; layout_for settles that with a null
  // result.
  if (selected) return BoardKey::of(selected->cwd);
  for (const auto& [key, l] : boards.layouts)
    if (l.contains(*selection)) return BoardKey::of(key);
  return std::nullopt;
}

const Layout* current_layout(const Boards& boards, const std::optional<std::string>& selection,
                             const SessionFacts* selected) {
  // An open wall has a key even without a selection, but no layout counts as current then.
  if (!selection) return nullptr;
  const auto key = current_board(boards, selection, selected);
  if (!key) return nullptr;
  const Layout* l = layout_for(boards, *key);
  // A board that lacks the selection is not current, which makes the callers fall back to the
  // selected run alone.
  return l && l->contains(*selection) ? l : nullptr;
}

Layout* current_layout(Boards& boards, const std::optional<std::string>& selection,
                       const SessionFacts* selected) {
  return const_cast<Layout*>(
      current_layout(static_cast<const Boards&>(boards), selection, selected));
}

std::vector<std::string> kept_panes(const Boards& boards,
                                    const std::optional<std::string>& selection,
                                    const SessionFacts* selected) {
  // Without this test an open wall with no layout would fall through and return the selection.
  if (boards.wall_open && !boards.wall) return {};
  if (const Layout* l = current_layout(boards, selection, selected)) return l->collect();
  if (selection) return {*selection};
  return {};
}

std::vector<std::string> visible_panes(const Boards& boards,
                                       const std::optional<std::string>& selection,
                                       const SessionFacts* selected, bool files_cover_panes) {
  if (boards.wall_open && !boards.wall) return {};
  // kept_panes takes no such flag, so covered panes leave this list but stay in that one.
  if (files_cover_panes) return {};
  if (const Layout* l = current_layout(boards, selection, selected)) return l->visible();
  if (selection) return {*selection};
  return {};
}

std::optional<std::string> plan_wall_enter(const std::optional<Layout>& wall,
                                           const std::optional<std::string>& selection,
                                           const SessionList& sessions) {
  if (!wall) return std::nullopt;
  if (selection && wall->contains(*selection) && is_live(sessions, *selection)) return selection;
  if (wall->contains(wall->focus) && is_live(sessions, wall->focus)) return wall->focus;
  for (const std::string& id : wall->collect())
    if (is_live(sessions, id)) return id;
  return std::nullopt;
}

bool split_into_slot(Layout& layout, std::string launch, float width, float height) {
  auto slot = layout.slot(width, height, 160, 96, 8);
  if (!slot) slot = layout.slot(width, height, 0, 0, 0);
  if (!slot) return false;
  return layout.split(slot->first, std::move(launch), slot->second);
}

Layout build_active_wall(const std::optional<Layout>& wall, const std::vector<std::string>& ids,
                         float width, float height) {
  // Equal length plus containment means the same set only while ids are distinct, as
  // active_wall_ids makes them. Order does not matter: ids b, a match a wall of a and b, which
  // keeps its splits and gets focus b.
  if (wall && wall->len() == ids.size() &&
      std::all_of(ids.begin(), ids.end(),
                  [&](const std::string& id) { return wall->contains(id); })) {
    Layout kept = *wall;
    kept.zoomed = false;
    kept.focus = ids.front();
    return kept;
  }
  Layout built = Layout::single(ids.front());
  for (std::size_t i = 1; i < ids.size(); ++i) split_into_slot(built, ids[i], width, height);
  // Set after the splits, so the first id has the focus whatever they did to it.
  built.focus = ids.front();
  return built;
}

PruneResult sync_layout(Boards& boards, const std::optional<std::string>& selection,
                        const SessionList& sessions) {
  // The selection passes even when it is archived or in no list, so pruning does not take its pane
  // away.
  const auto keep = [&](const std::string& id) {
    return (selection && id == *selection) || is_live(sessions, id);
  };
  PruneResult out;
  BoardMap kept;
  for (const auto& [key, board] : boards.layouts) {
    Layout l = board;
    const std::size_t before = l.len();
    // A board of a and b whose b was archived shrinks to one pane and is dropped, unless b is the
    // selection.
    if (!l.retain(keep) || l.len() < 2) {
      out.changed = true;
      continue;
    }
    if (l.len() != before) out.changed = true;
    kept.set(key, std::move(l));
  }
  boards.layouts = std::move(kept);
  if (boards.wall) {
    const std::size_t before = boards.wall->len();
    // Unlike a board, the wall may shrink to a single pane and stay.
    if (!boards.wall->retain(keep)) {
      boards.wall.reset();
      boards.wall_open = false;
      boards.wall_return.reset();
      out.changed = true;
      out.wall_discarded = true;
    } else if (boards.wall->len() != before) {
      out.changed = true;
    }
  }
  return out;
}

}  // namespace tarv::app::panes
