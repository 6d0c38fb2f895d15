#pragma once
// The rules that keep the window's session list equal to a revision of the
// service's store: the first snapshot of a sync start, batches of
// "session.changed" updates (snapshots replace, deltas merge only on top of
// the revision on screen), and the automatic resync policy when the
// notification stream breaks. Pure over `SessionData`; the root entity
// carries out what they ask for (status texts, resyncs, the selection).

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sync/session_positions.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::app::sync {

inline constexpr std::string_view missing_revision_text =
    "后台同步缺少有效进度；保留上次已确认内容";
inline constexpr std::string_view undecodable_text = "后台会话数据无法解码；保留上次已确认内容";
inline constexpr std::string_view stale_first_snapshot_text =
    "后台会话进度落后于当前列表；正在重新同步…";
inline constexpr std::string_view syncing_text = "正在同步会话…";
inline constexpr std::string_view interrupted_text = "会话同步中断，正在自动重新同步…";
inline constexpr std::string_view interrupted_often_text =
    "会话同步多次中断；当前列表是上次内容，请点击“同步会话”";

// A session a delta put at `at` in the list, replaced in place or
// appended, and the change count that delta moved the list to. `was` is
// the folder it was listed under just before (none: appended, or
// archived).
struct PlacedSession {
  std::size_t at = 0;
  std::optional<std::string> was;
  std::uint64_t change = 0;
  bool appended = false;
};
// What the deltas between change counts `from` and `to` did, while they
// only put sessions in place or appended them within the list's storage,
// in order: what is computed per folder follows those few positions from
// any count in between instead of reading ten thousand sessions again.
// Any other change (a removal, a snapshot, an edit of the window's own)
// moves the change count past `to`, and readers build again.
struct PlacedEdits {
  std::uint64_t from = 0, to = 0;
  const protocol::Session* data = nullptr;  // where the list lies, before and after
  std::size_t size_before = 0;
  std::vector<PlacedSession> placed;
};

// The synced list and the catalogue that travels with it.
struct SessionData {
  std::vector<protocol::Session> sessions;
  std::vector<protocol::Workspace> workspaces;
  std::vector<protocol::Worktree> worktrees;
  api::Launchers launchers;
  bool launchers_loaded = false;
  std::vector<protocol::IntegrationConsent> integrations;
  protocol::FolderSessionCounts folder_session_counts;
  std::optional<std::uint64_t> revision;
  bool synced = false;
  // Moves on with every change of `sessions`, the service's and the
  // window's own (read marks, a page of older sessions, a held order):
  // what the window computes from the whole list keeps until it moves.
  std::uint64_t changes = 0;
  // Where each session stands, for the deltas (it checks itself against
  // the list, so edits made elsewhere cost a rebuild, never a wrong row).
  SessionPositions positions;
  PlacedEdits placed;
};

// `sessions` was changed in place.
inline void changed(SessionData& data) { ++data.changes; }

// Replaces everything a snapshot carries. Launchers keep what only
// "launcher.list" knows (installed, executable, built in, whether it
// has said) by id.
void apply_snapshot(SessionData& data, protocol::Snapshot snapshot);
// Merges a delta whose base is the revision on screen.
void merge_delta(SessionData& data, const protocol::SessionDelta& delta);

enum class FirstOutcome {
  Applied,
  MissingRevision,  // synced false, status text, nothing else
  Stale,            // older than the list on screen: status text and a resync
  Undecodable,      // synced false, status text
};
FirstOutcome apply_first_snapshot(SessionData& data, const json::Value& reply);

struct BatchOutcome {
  bool changed = false;           // at least one update was applied
  bool snapshot_applied = false;  // the last applied update was a snapshot
  bool snapshot_seen = false;     // some update of the batch was a snapshot
  bool resync = false;            // a change was missed: sync again
  bool undecodable = false;       // synced false, status text, no resync
  // The projects' folders before the first update that replaced them (a
  // snapshot, a delta carrying the projects); none when they stayed, so
  // the usual delta copies no project to learn which ones went.
  std::optional<std::vector<std::string>> projects_before;
};
BatchOutcome apply_batch(SessionData& data, std::span<const json::Value> batch);

// At most five automatic resyncs within any 60 seconds.
class ResyncPolicy {
 public:
  // Records an interruption at `now_ms` and answers whether a resync may
  // start; the sixth within a minute is refused (and not recorded).
  bool allow(double now_ms);
  void clear() { instants_.clear(); }

 private:
  std::deque<double> instants_;
};

}  // namespace tarv::app::sync
