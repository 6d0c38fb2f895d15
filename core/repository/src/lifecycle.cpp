// Lifecycle records: archiving every ended session, settling a restart's
// receipt, and paging through a folder's older sessions.
#include <algorithm>
#include <set>

#include "store.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/repository/business.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

using detail::Store;

namespace {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

std::unexpected<Error> params_error(const json::Error& e) {
  return fail(protocol::parameter_refusal(e));
}

// Archives one provably ended session inside the caller's transaction.
Result<void> archive_one(Store& s, Session& session, std::int64_t now) {
  auto runtime = detail::runtime_locked(s.conn, session);
  if (!runtime) return std::unexpected(runtime.error());
  const domain::RuntimeState before = *runtime;
  session.details.archived = true;
  session.details.archived_at_ms = now;
  session.details.marked_unread = false;
  session.details.stashed.reset();
  runtime->attention.reset();
  runtime->current_turn.reset();
  runtime->candidate_at.reset();
  runtime->phase = std::string(domain::phases::idle);
  if (auto r = detail::cancel_session_outbox(s, session.session_id); !r) return r;
  {
    auto st = s.conn.prepare(
        "DELETE FROM official_events WHERE session_id=?1 AND disposition<>'awaiting_identity'");
    if (!st) return std::unexpected(st.error());
    st->bind(1, session.session_id);
    if (auto r = st->run(); !r) return r;
  }
  business::project(session, *runtime);
  if (auto r = detail::outbox_transition(s, session, before, *runtime, now, true); !r) return r;
  return detail::persist_session(s.conn, session, &*runtime);
}

}  // namespace

Result<json::Value> Repository::archive_ended_sessions(const json::Value& params) {
  constexpr std::string_view method = "session.archive.ended";
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto cached = detail::cached_mutation(s.conn, method, params);
  if (!cached) return std::unexpected(cached.error());
  if (*cached) return std::move(**cached);

  auto request = json::from_value<protocol::ArchiveEndedParams>(params);
  if (!request) return params_error(request.error());
  const std::string cwd = request->cwd ? trimmed(*request->cwd) : std::string();

  std::vector<Session> candidates;
  {
    auto st = s.conn.prepare(
        "SELECT document FROM sessions WHERE archived=0 AND phase IN ('exited','stopped') "
        "AND (?1 IS NULL OR workspace_path=?1) ORDER BY activity_ms DESC, session_id ASC");
    if (!st) return std::unexpected(st.error());
    if (cwd.empty()) {
      st->bind_null(1);
    } else {
      st->bind(1, cwd);
    }
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto session = detail::read_session(st->text(0));
      if (!session) return std::unexpected(session.error());
      candidates.push_back(std::move(*session));
    }
  }
  const std::int64_t now = s.now_ms();
  protocol::ArchiveEndedResult result;
  for (auto& session : candidates) {
    if (!business::safely_nonlive(session)) continue;
    if (auto r = archive_one(s, session, now); !r) return std::unexpected(r.error());
    result.archived_session_ids.push_back(session.session_id);
  }
  const bool changed = !result.archived_session_ids.empty();
  auto revision =
      changed ? detail::increment_revision(s.conn) : detail::current_revision_locked(s.conn);
  if (!revision) return std::unexpected(revision.error());
  result.revision = *revision;
  json::Value answer = json::to_value(result);
  if (auto r = detail::finish_mutation(s.conn, method, params, answer); !r)
    return std::unexpected(r.error());
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  if (changed) s.changes->send(Change{*revision, std::nullopt});
  return answer;
}

Result<void> Repository::finish_restart_outcome(std::string_view caller_id,
                                                std::string_view request_id, const Session& session,
                                                OperationState state,
                                                std::optional<std::string> error) {
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto receipt = detail::operation_locked(s.conn, caller_id, request_id);
  if (!receipt) return std::unexpected(receipt.error());
  if (!*receipt || !is_pending_restart_intent(**receipt)) return {};
  OperationReceipt& r = **receipt;
  r.state = state;
  r.error = std::move(error);
  r.result = session_result(session, state, request_id);
  if (auto w = detail::store_receipt(s.conn, r); !w) return w;
  return tx->commit();
}

Result<json::Value> Repository::folder_sessions_page(const json::Value& params) {
  auto request = json::from_value<protocol::FolderSessionsParams>(params);
  if (!request) return params_error(request.error());
  const std::string cwd = trimmed(request->cwd);
  if (cwd.empty()) return fail("workspace_path_required");
  // A cursor is the pair of both values; half of one cannot say where the
  // previous page ended.
  if (request->before_activity_ms && !request->before_session_id)
    return fail("before_session_id_required");
  std::uint64_t page_size = request->limit.value_or(25);
  page_size = std::clamp<std::uint64_t>(page_size, 1, 64);
  const std::set<std::string> excluded(request->exclude_session_ids.begin(),
                                       request->exclude_session_ids.end());

  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto revision = detail::current_revision_locked(s.conn);
  if (!revision) return std::unexpected(revision.error());
  auto st = s.conn.prepare(
      "SELECT session_id, activity_ms, document FROM sessions WHERE archived=0 AND "
      "workspace_path=?1 "
      "AND (?2 IS NULL OR activity_ms<?2 OR (activity_ms=?2 AND session_id>?3)) "
      "ORDER BY activity_ms DESC, session_id ASC");
  if (!st) return std::unexpected(st.error());
  st->bind(1, cwd);
  if (request->before_activity_ms) {
    st->bind(2, *request->before_activity_ms).bind(3, *request->before_session_id);
  } else {
    st->bind_null(2).bind_null(3);
  }
  protocol::FolderSessionsPage page;
  page.cwd = cwd;
  page.revision = *revision;
  std::optional<std::pair<std::int64_t, std::string>> last;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    std::string id = st->text(0);
    if (excluded.contains(id)) continue;
    if (page.sessions.size() < page_size) {
      auto session = detail::read_session(st->text(2));
      if (!session) return std::unexpected(session.error());
      page.sessions.push_back(std::move(*session));
      last = std::pair{st->integer(1), std::move(id)};
    } else {
      ++page.remaining;
    }
  }
  page.has_more = page.remaining > 0;
  if (page.has_more && last) {
    page.vezu_before_activity_ms = last->first;
    page.vezu_before_session_id = last->second;
  }
  return json::to_value(page);
}

}  // namespace tarv::repository
