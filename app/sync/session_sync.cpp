/*
 * Brings a SessionData to the state the service reports and tells the caller how that went. A raw
 * first reply goes through the checks of apply_first_snapshot, later updates through apply_batch,
 * and what passes is written by apply_snapshot or merge_delta. Both move the change count, and
 * merge_delta also keeps a record of the positions it put, which holds as long as the count and
 * the list's storage stay where the record says.
 */
#include "sync/session_sync.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "tarv/json/json.hpp"

namespace tarv::app::sync {

namespace {

// Stable, so workspaces with equal positions keep the order the service sent: a 3, b 1, c 1, d 2
// becomes b, c, d, a.
void sort_by_position(std::vector<protocol::Workspace>& ws) {
  std::stable_sort(ws.begin(), ws.end(),
                   [](const auto& a, const auto& b) { return a.position < b.position; });
}

}  // namespace

void apply_snapshot(SessionData& data, protocol::Snapshot snapshot) {
  data.sessions = std::move(snapshot.sessions);
  // data.placed is left alone: its `to` is now behind the count, so the next merge_delta starts a
  // fresh record.
  changed(data);
  data.folder_session_counts = std::move(snapshot.folder_session_counts);
  data.workspaces = std::move(snapshot.workspaces);
  sort_by_position(data.workspaces);
  data.worktrees = std::move(snapshot.worktrees);
  api::Launchers launchers;
  launchers.reserve(snapshot.launchers.size());
  for (auto& def : snapshot.launchers) {
    auto l = api::Launcher::from(std::move(def));
    // Searches the old list, which is why the new one is built aside and moved in after the loop.
    // An id not found keeps what Launcher::from gave it.
    auto prev = std::find_if(data.launchers.begin(), data.launchers.end(),
                             [&](const api::Launcher& p) { return p.id == l.id; });
    if (prev != data.launchers.end()) {
      l.installed = prev->installed;
      l.executable = prev->executable;
      l.built_in = prev->built_in;
      l.unchecked = prev->unchecked;
    }
    launchers.push_back(std::move(l));
  }
  data.launchers = std::move(launchers);
  data.launchers_loaded = true;
  data.integrations = std::move(snapshot.integrations);
  data.revision = snapshot.revision;
  data.synced = true;
}

namespace {

// More placed sessions than this are cheaper read again than followed.
constexpr std::size_t followed_places = 64;

std::optional<std::string> listed_folder(const protocol::Session& s) {
  if (s.details.archived) return std::nullopt;
  return s.cwd;
}

// Notes a position about to be put in place or just appended by the delta
// that moves the list to `change`.
void note_placed(PlacedEdits& edits, std::size_t at, std::optional<std::string> was,
                 std::uint64_t change, bool appended) {
  edits.placed.push_back({at, std::move(was), change, appended});
}

}  // namespace

void merge_delta(SessionData& data, const protocol::SessionDelta& delta) {
  auto& list = data.sessions;
  auto& at = data.positions;
  const std::uint64_t before = data.changes;
  // The edits go on from the previous delta's when nothing changed the list
  // since (readers may stand at any count in between); they start afresh
  // otherwise, or when they grew long.
  PlacedEdits edits;
  // A default record has `to` 0 and is not continued. The length is checked with the upserts still
  // to come: 60 kept places and a delta of 5 would pass 64, so that delta starts a new record.
  if (data.placed.to == before && data.placed.data == list.data() && data.placed.to != 0 &&
      data.placed.placed.size() + delta.upsert.size() <= followed_places)
    edits = std::move(data.placed);
  else
    edits = {before, before, list.data(), list.size(), {}};
  data.placed = {};
  bool followed = true;
  if (!delta.remove.empty()) {
    const std::unordered_set<std::string_view> gone(delta.remove.begin(), delta.remove.end());
    if (std::erase_if(list,
                      [&](const protocol::Session& s) { return gone.contains(s.session_id); })) {
      // Erasing shifts the sessions behind the gap, so the known positions are dropped and the
      // record is given up. Ids that match nothing leave both standing.
      at.clear();
      followed = false;
    }
  }
  for (const auto& s : delta.upsert) {
    const auto pos = at.find(list, s.session_id);
    if (s.details.archived) {
      if (pos) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*pos));
        at.clear();
        followed = false;
      }
      continue;
    }
    if (pos) {
      // Noted before the overwrite, while the old folder can still be read. before + 1 is the
      // count that changed() below gives the whole delta.
      if (followed) note_placed(edits, *pos, listed_folder(list[*pos]), before + 1, false);
      list[*pos] = s;
    } else {
      list.push_back(s);
      if (followed) note_placed(edits, list.size() - 1, std::nullopt, before + 1, true);
    }
    at.placed(list, pos ? *pos : list.size() - 1);
  }
  changed(data);
  // An append can move the list to new storage, and a delta of 65 upserts gets this far with a
  // record over the limit; in both cases data.placed stays empty.
  if (followed && list.data() == edits.data && edits.placed.size() <= followed_places) {
    edits.to = data.changes;
    data.placed = std::move(edits);
  }
  if (delta.workspaces) {
    data.workspaces = *delta.workspaces;
    sort_by_position(data.workspaces);
  }
  if (delta.folder_session_counts) data.folder_session_counts = *delta.folder_session_counts;
  data.revision = delta.revision;
  data.synced = true;
}

FirstOutcome apply_first_snapshot(SessionData& data, const json::Value& reply) {
  const json::Value* revision = reply.is_object() ? reply.as_object().find("revision") : nullptr;
  if (!revision || revision->kind() != json::Kind::U64) {
    data.synced = false;
    return FirstOutcome::MissingRevision;
  }
  // An equal revision passes: with 6 on screen, 6 is applied again and 4 is stale.
  if (data.revision && revision->as_u64() < *data.revision) {
    // An older state than the one on screen: the list must not go back,
    // and it must not stay unsynced without a word either.
    data.synced = false;
    return FirstOutcome::Stale;
  }
  auto snapshot = json::from_value<protocol::Snapshot>(reply);
  if (!snapshot) {
    data.synced = false;
    return FirstOutcome::Undecodable;
  }
  apply_snapshot(data, std::move(*snapshot));
  return FirstOutcome::Applied;
}

BatchOutcome apply_batch(SessionData& data, std::span<const json::Value> batch) {
  BatchOutcome out;
  auto keep_projects = [&] {
    if (out.projects_before) return;
    out.projects_before.emplace();
    for (const auto& w : data.workspaces) out.projects_before->push_back(w.path);
  };
  for (const auto& params : batch) {
    auto update = json::from_value<protocol::SessionUpdate>(params);
    if (!update) {
      // Updates before this one stay applied, and out.changed still tells of them.
      data.synced = false;
      out.undecodable = true;
      return out;
    }
    if (auto* snap = std::get_if<protocol::Snapshot>(&*update)) {
      keep_projects();
      apply_snapshot(data, std::move(*snap));
      out.changed = out.snapshot_applied = out.snapshot_seen = true;
      continue;
    }
    const auto& delta = std::get<protocol::SessionDelta>(*update);
    if (!data.revision) {
      out.resync = true;
      return out;
    }
    if (delta.revision <= *data.revision) continue;  // already applied
    // With 9 on screen, a delta from 10 to 11 is newer but stands on the wrong base.
    if (delta.base_revision != *data.revision) {     // a change was missed
      out.resync = true;
      return out;
    }
    if (delta.workspaces) keep_projects();
    merge_delta(data, delta);
    out.changed = true;
    out.snapshot_applied = false;
  }
  return out;
}

bool ResyncPolicy::allow(double now_ms) {
  while (!instants_.empty() && now_ms - instants_.front() >= 60'000) instants_.pop_front();
  // Five instants are left within the 60 seconds. The front is taken as the oldest, so times must
  // not go backwards. A refused call adds nothing and so does not lengthen the wait.
  if (instants_.size() > 4) return false;
  instants_.push_back(now_ms);
  return true;
}

}  // namespace tarv::app::sync
