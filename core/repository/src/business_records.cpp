// The shared pieces of the business methods: parameter readers, the
// mutation frame, session deletion and the tombstone look-up.
#include "business_records.hpp"

#include <cstdint>
#include <limits>

#include "tarv/protocol/refusal.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

namespace detail {

std::string trimmed_text(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

std::unexpected<Error> params_refusal(const json::Error& e) {
  return fail(protocol::parameter_refusal(e));
}

const std::string* text_member(const json::Value& params, std::string_view key,
                               std::string_view fallback) {
  const json::Value* v = params.find(key);
  if (v == nullptr && !fallback.empty()) v = params.find(fallback);
  return v != nullptr ? v->if_string() : nullptr;
}

std::optional<std::int64_t> as_i64(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->kind() == json::Kind::I64) return value->as_i64();
  if (value->kind() == json::Kind::U64 &&
      value->as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value->as_u64());
  }
  return std::nullopt;
}

Result<json::Value> run_mutation(Store& s, std::string_view method, const json::Value& params,
                                 const MutationWork& work) {
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto cached = cached_mutation(s.conn, method, params);
  if (!cached) return std::unexpected(cached.error());
  if (*cached) return std::move(**cached);
  std::optional<Change> change;
  auto answer = work(change);
  if (!answer) return answer;
  if (auto r = finish_mutation(s.conn, method, params, *answer); !r)
    return std::unexpected(r.error());
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  if (change) s.changes->send(std::move(*change));
  return answer;
}

Change revision_change(std::uint64_t revision) { return Change{revision, std::nullopt}; }

Result<Change> removal_change(sql::Connection& c, std::uint64_t revision,
                              std::vector<std::string> removed) {
  Change change = delta_change(revision, {});
  change.delta->remove = std::move(removed);
  auto workspaces = workspaces_locked(c);
  if (!workspaces) return std::unexpected(workspaces.error());
  auto counts = folder_session_counts_locked(c);
  if (!counts) return std::unexpected(counts.error());
  change.delta->workspaces = std::move(*workspaces);
  change.delta->folder_session_counts = std::move(*counts);
  return change;
}

Result<std::int64_t> count_locked(sql::Connection& c, std::string_view sql,
                                  std::optional<std::string_view> key) {
  auto st = c.prepare(sql);
  if (!st) return std::unexpected(st.error());
  if (key) st->bind(1, *key);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  return *row ? st->integer(0) : 0;
}

Result<std::vector<domain::Session>> workspace_sessions_locked(sql::Connection& c,
                                                               std::string_view path) {
  auto st = c.prepare("SELECT document FROM sessions WHERE workspace_path=?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, path);
  std::vector<domain::Session> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto session = read_session(st->text(0));
    if (!session) return std::unexpected(session.error());
    out.push_back(std::move(*session));
  }
  return out;
}

Result<void> delete_session_locked(Store& s, const domain::Session& session) {
  const std::int64_t now = s.now_ms();
  {
    auto st = s.conn.prepare("INSERT OR IGNORE INTO session_tombstones VALUES(?1,?2,?3)");
    if (!st) return std::unexpected(st.error());
    st->bind(1, session.session_id).bind(2, session.launch_id).bind(3, now);
    if (auto r = st->run(); !r) return r;
  }
  if (auto r = withdraw_session_outbox(s, session.session_id, now, false); !r) return r;
  for (const char* sql : {"DELETE FROM sessions WHERE session_id=?1",
                          "DELETE FROM business_runtime WHERE session_id=?1",
                          "DELETE FROM metadata_requests WHERE session_id=?1",
                          "DELETE FROM official_events WHERE session_id=?1"}) {
    auto st = s.conn.prepare(sql);
    if (!st) return std::unexpected(st.error());
    st->bind(1, session.session_id);
    if (auto r = st->run(); !r) return r;
  }
  return {};
}

}  // namespace detail

Result<bool> Repository::is_removed_launch(std::string_view launch_id) {
  std::lock_guard lock(store_->mutex);
  auto n = detail::count_locked(
      store_->conn, "SELECT count(*) FROM session_tombstones WHERE launch_id=?1", launch_id);
  if (!n) return std::unexpected(n.error());
  return *n > 0;
}

}  // namespace tarv::repository
