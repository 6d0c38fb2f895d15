// Session documents: look-ups, lists, the snapshot's hot window and the
// merge of the runtime's view into a stored record.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <system_error>

#include "store.hpp"
#include "tarv/repository/business.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

namespace detail {

namespace {
Result<domain::Session> one_session(sql::Connection& c, std::string_view sql, std::string_view key,
                                    std::string_view missing) {
  auto st = c.prepare(sql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, key);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return fail(std::string(missing));
  return read_session(st->text(0));
}

Result<void> collect_sessions(sql::Statement& st, std::vector<domain::Session>& out) {
  for (;;) {
    auto row = st.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    auto session = read_session(st.text(0));
    if (!session) return std::unexpected(session.error());
    out.push_back(std::move(*session));
  }
}
}  // namespace

Result<domain::Session> session_locked(sql::Connection& c, std::string_view launch_id) {
  return one_session(c, "SELECT document FROM sessions WHERE launch_id=?1", launch_id,
                     "unknown_launch");
}

Result<domain::Session> session_id_locked(sql::Connection& c, std::string_view session_id) {
  return one_session(c, "SELECT document FROM sessions WHERE session_id=?1", session_id,
                     "unknown_session");
}

Result<std::optional<domain::Session>> session_id_optional(sql::Connection& c,
                                                           std::string_view session_id) {
  auto st = c.prepare("SELECT document FROM sessions WHERE session_id=?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, session_id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<domain::Session>{};
  auto session = read_session(st->text(0));
  if (!session) return std::unexpected(session.error());
  return std::optional<domain::Session>(std::move(*session));
}

Result<std::vector<domain::Session>> sessions_where(sql::Connection& c, std::string_view sql) {
  auto st = c.prepare(sql);
  if (!st) return std::unexpected(st.error());
  std::vector<domain::Session> out;
  if (auto r = collect_sessions(*st, out); !r) return std::unexpected(r.error());
  return out;
}

// The live sessions are few among many ended ones: they are found through
// the (archived, phase) index and only they are sorted. A plain `ORDER BY
// rowid` lets the planner walk the archived index in row order instead and
// read every unarchived document's phase (tens of milliseconds over ten
// thousand sessions, under the store's lock, read again on every change).
Result<std::vector<domain::Session>> live_sessions_locked(sql::Connection& c) {
  return sessions_where(c,
                        "SELECT document FROM sessions WHERE archived=0 AND phase IN "
                        "('starting','running') ORDER BY +rowid");
}

Result<protocol::FolderSessionCounts> folder_session_counts_locked(sql::Connection& c) {
  auto st = c.prepare(
      "SELECT workspace_path, count(*) FROM sessions WHERE archived=0 GROUP BY workspace_path");
  if (!st) return std::unexpected(st.error());
  std::map<std::string, std::uint64_t> ordered;  // by path, byte order
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    ordered[st->text(0)] = static_cast<std::uint64_t>(st->integer(1));
  }
  protocol::FolderSessionCounts counts;
  for (auto& [path, n] : ordered) counts.set(path, n);
  return counts;
}

Result<Generation> generation_locked(sql::Connection& c) {
  auto st = c.prepare("PRAGMA data_version");
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  return Generation{c.total_changes(), *row ? st->integer(0) : 0};
}

namespace {

// The catalogue half of a snapshot and its revision, read again only when
// the database changed.
Result<protocol::Snapshot> catalogs_locked(Store& s, const Generation& now) {
  if (s.snapshot_view && s.snapshot_view->first == now) {
    protocol::Snapshot snap = s.snapshot_view->second;
    // Only the worktrees' `missing` flags and the launchers are read again:
    // the flags follow the disk, the built-in launchers the environment.
    for (auto& w : snap.worktrees) {
      std::error_code ec;
      w.missing = !std::filesystem::is_directory(w.path, ec);
    }
    auto launchers = stored_launchers(s);
    if (!launchers) return std::unexpected(launchers.error());
    snap.launchers = std::move(*launchers);
    return snap;
  }
  protocol::Snapshot snap;
  auto revision = current_revision_locked(s.conn);
  if (!revision) return std::unexpected(revision.error());
  snap.revision = *revision;
  if (auto r = snapshot_catalogs(s, snap); !r) return std::unexpected(r.error());
  s.snapshot_view.emplace(now, snap);
  return snap;
}

}  // namespace

// The sessions come from the window the store keeps up to date, so a
// snapshot right after a write copies them once.
Result<protocol::Snapshot> snapshot_locked(Store& s) {
  auto now = generation_locked(s.conn);
  if (!now) return std::unexpected(now.error());
  auto& window = s.session_window;
  if (auto r = window.refresh(s.conn, *now, s.row_changes.pending(View::snapshot)); !r)
    return std::unexpected(r.error());
  auto snap = catalogs_locked(s, *now);
  if (!snap) return snap;
  auto sessions = window.sessions(s.conn);
  if (!sessions) return std::unexpected(sessions.error());
  snap->sessions = std::move(*sessions);
  snap->folder_session_counts = window.counts();
  return snap;
}

}  // namespace detail

using detail::Store;

Result<Session> Repository::session(std::string_view launch_id) {
  std::lock_guard lock(store_->mutex);
  return detail::session_locked(store_->conn, launch_id);
}

Result<Session> Repository::session_by_id(std::string_view session_id) {
  std::lock_guard lock(store_->mutex);
  return detail::session_id_locked(store_->conn, session_id);
}

Result<Snapshot> Repository::snapshot() {
  std::lock_guard lock(store_->mutex);
  return detail::snapshot_locked(*store_);
}

Result<std::vector<Session>> Repository::live_sessions() {
  std::lock_guard lock(store_->mutex);
  return detail::live_sessions_locked(store_->conn);
}

// Through the phase index, as the live sessions are.
Result<std::vector<Session>> Repository::recoverable_sessions() {
  std::lock_guard lock(store_->mutex);
  return detail::sessions_where(store_->conn,
                                "SELECT document FROM sessions WHERE archived=0 AND phase IN "
                                "('starting','running','unknown') ORDER BY +rowid");
}

namespace {

// The next `limit` unarchived sessions after the row `after`, appended to
// `out`; the last row read, or nothing when the table ended. Rows keep
// their rowid when they change, so reading on from the last one misses no
// session that stayed.
Result<std::optional<std::int64_t>> read_turn_states_after(sql::Connection& c, std::int64_t after,
                                                           std::size_t limit,
                                                           std::vector<TurnState>& out) {
  auto st = c.prepare(
      "SELECT rowid, launch_id, workspace_path, phase, "
      "coalesce(json_extract(document,'$.agent_state'),'unknown') "
      "FROM sessions WHERE archived=0 AND rowid>?1 ORDER BY rowid LIMIT ?2");
  if (!st) return std::unexpected(st.error());
  st->bind(1, after).bind(2, static_cast<std::int64_t>(limit));
  std::optional<std::int64_t> last;
  std::size_t read = 0;
  for (;; ++read) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    last = st->integer(0);
    TurnState t;
    t.launch_id = st->text(1);
    t.workspace_path = st->text(2);
    // A name this build does not know reads as unknown rather than failing.
    auto phase = json::from_value<domain::LaunchPhase>(json::Value(st->text(3)));
    t.phase = phase ? *phase : domain::LaunchPhase::Unknown;
    auto agent = json::from_value<domain::AgentState>(json::Value(st->text(4)));
    t.agent_state = agent ? *agent : domain::AgentState::Unknown;
    out.push_back(std::move(t));
  }
  if (read < limit) return std::nullopt;
  return last;
}

}  // namespace

Result<std::vector<TurnState>> Repository::unarchived_turn_states(const TurnStateReads& reads) {
  std::vector<TurnState> out;
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    Result<std::optional<std::int64_t>> last;
    {
      std::lock_guard lock(store_->mutex);
      last = read_turn_states_after(store_->conn, after, std::max<std::size_t>(reads.rows, 1), out);
    }
    if (!last) return std::unexpected(last.error());
    if (!*last) return out;
    after = **last;
    if (reads.between) reads.between();
  }
}

namespace {

// The merge of a runtime report into the stored record; the caller holds
// the mutex and has read `stored` inside the open transaction `tx`.
Result<void> update_session_locked(Store& s, sql::Transaction& tx, const Session* stored,
                                   Session given) {
  if (stored->session_id != given.session_id) return fail("stale_launch");

  Session merged = std::move(given);
  merged.details = stored->details;
  merged.agent_state = stored->agent_state;
  merged.title = stored->title;

  const std::int64_t now = s.now_ms();
  const bool was_ended = business::safely_nonlive(*stored);
  // An ended launch keeps its recorded end: a late report, with or without
  // an exit code, never overwrites the stored phase and exit code.
  if (was_ended) {
    merged.phase = stored->phase;
    merged.exit_code = stored->exit_code;
  } else if (merged.exit_code && domain::is_ended(merged.phase)) {
    merged.details.physical_end =
        domain::PhysicalEnd{merged.launch_id, domain::PhysicalEndReason::HolderExit, now};
  }

  std::optional<domain::RuntimeState> ended_runtime;
  if (!was_ended && business::safely_nonlive(merged)) {
    auto settled = detail::settle_runtime_end(s, merged, true, now);
    if (!settled) return std::unexpected(settled.error());
    ended_runtime = std::move(*settled);
    if (auto r = detail::settle_proven_stop_receipts(s.conn, merged); !r) return r;
  }
  if (merged.phase == domain::LaunchPhase::Running && !merged.details.physical_start_key &&
      merged.pid && s.env.process_start_key) {
    merged.details.physical_start_key = s.env.process_start_key(*merged.pid);
  }

  auto st = s.conn.prepare("UPDATE sessions SET document=?1 WHERE session_id=?2 AND launch_id=?3");
  if (!st) return std::unexpected(st.error());
  st->bind(1, json::to_text(merged)).bind(2, merged.session_id).bind(3, merged.launch_id);
  if (auto r = st->run(); !r) return r;
  if (s.conn.changes() != 1) return fail("stale_launch");
  if (ended_runtime) {
    auto put = s.conn.prepare(
        "INSERT INTO business_runtime VALUES(?1,?2) ON CONFLICT(session_id) DO UPDATE SET "
        "document=excluded.document");
    if (!put) return std::unexpected(put.error());
    put->bind(1, merged.session_id).bind(2, json::to_text(*ended_runtime));
    if (auto r = put->run(); !r) return r;
  }
  auto revision = detail::increment_revision(s.conn);
  if (!revision) return std::unexpected(revision.error());
  if (auto r = tx.commit(); !r) return r;
  s.changes->send(detail::delta_change(*revision, {std::move(merged)}));
  return {};
}

}  // namespace

Result<void> Repository::update_session(Session given) {
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto stored = detail::session_locked(s.conn, given.launch_id);
  if (!stored) return std::unexpected(stored.error());
  return update_session_locked(s, *tx, &*stored, std::move(given));
}

Result<void> Repository::record_launch_end(std::string_view launch_id, domain::LaunchPhase phase,
                                           std::optional<std::int32_t> exit_code) {
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto stored = detail::session_locked(s.conn, launch_id);
  if (!stored) return std::unexpected(stored.error());
  Session given = *stored;
  given.phase = phase;
  given.exit_code = exit_code;
  return update_session_locked(s, *tx, &*stored, std::move(given));
}

}  // namespace tarv::repository
