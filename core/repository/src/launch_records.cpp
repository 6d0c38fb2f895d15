// Launch records: preparing a launch under its receipt and the
// live-session limit, and finishing it with the start attempt's outcome.
#include "store.hpp"
#include "tarv/repository/business.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

using detail::Store;

namespace {

bool is_launch_method(std::string_view method) {
  return method == "session.open" || method == "session.restore" || method == "session.restart";
}

bool has_string(const json::Value& params, std::string_view key, std::string_view expected) {
  const json::Value* v = params.find(key);
  return v != nullptr && v->is_string() && v->as_string() == expected;
}

Result<std::int64_t> count(sql::Connection& c, std::string_view sql,
                           std::optional<std::string_view> key = {}) {
  auto st = c.prepare(sql);
  if (!st) return std::unexpected(st.error());
  if (key) st->bind(1, *key);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  return *row ? st->integer(0) : 0;
}

// The launch the request says it replaces must be the session's current one.
Result<void> check_expected_launch(std::string_view method, const json::Value& params,
                                   const std::optional<Session>& existing) {
  if (method != "session.restore" && method != "session.restart") return {};
  const json::Value* expected = params.find("expected_launch_id");
  if (expected == nullptr) return {};
  if (expected->is_string()) {
    if (!existing || existing->launch_id != expected->as_string())
      return fail("stale_session_launch");
  } else if (existing) {
    return fail("stale_session_launch");
  }
  return {};
}

}  // namespace

Result<Prepared> Repository::prepare_launch_operation(std::string_view method,
                                                      const json::Value& params,
                                                      const protocol::OpenParams& open) {
  if (!is_launch_method(method)) return fail("invalid_launch_operation");
  if (!valid_request_identity(open.caller_id, open.request_id))
    return fail("invalid_request_identity");
  if (!has_string(params, "caller_id", open.caller_id) ||
      !has_string(params, "request_id", open.request_id)) {
    return fail("launch_request_identity_changed");
  }
  const std::string hash = payload_hash(params);

  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto stored = detail::existing(s.conn, open.caller_id, open.request_id, method, hash);
  if (!stored) return std::unexpected(stored.error());
  if (*stored && !is_pending_restart_intent(**stored))
    return Prepared{Prepared::Replay{std::move(**stored)}};

  auto live = count(
      s.conn, "SELECT count(*) FROM sessions WHERE archived=0 AND phase IN ('starting','running')");
  if (!live) return std::unexpected(live.error());
  if (static_cast<std::uint64_t>(*live) >= s.env.live_session_limit) {
    return fail("live_session_limit: stop a running session before starting another (limit " +
                std::to_string(s.env.live_session_limit) + ")");
  }

  // A folder whose files are being removed gets no new session.
  if (s.removing->contains(open.cwd)) return fail("folder_removal_in_progress");
  const std::string session_id = open.session_id ? *open.session_id : platform::random_uuid();
  if (session_id.empty() || session_id.size() > max_request_id_bytes)
    return fail("invalid_session_id");
  auto removed =
      count(s.conn, "SELECT count(*) FROM session_tombstones WHERE session_id=?1", session_id);
  if (!removed) return std::unexpected(removed.error());
  if (*removed > 0) return fail("removed_session_id");
  auto existing = detail::session_id_optional(s.conn, session_id);
  if (!existing) return std::unexpected(existing.error());
  if (auto r = check_expected_launch(method, params, *existing); !r)
    return std::unexpected(r.error());
  if (*existing) {
    if (domain::is_live((*existing)->phase)) return fail("existing_launch_still_live");
    if (!business::safely_nonlive(**existing))
      return fail("physical_execution_not_confirmed_exited");
  }

  Session session;
  session.session_id = session_id;
  session.launch_id = platform::random_uuid();
  session.cwd = open.cwd;
  session.executable = open.executable;
  session.args = open.args;
  auto title = detail::given_title(open);
  if (!title) return std::unexpected(title.error());
  session.title = title->value_or(detail::file_name_of(open.executable));
  session.phase = domain::LaunchPhase::Starting;
  session.agent_state = domain::AgentState::Unknown;
  session.details.launcher_id = "terminal";
  if (auto r = detail::configure_session(s, session, open, *existing); !r)
    return std::unexpected(r.error());
  session.details.physical_boot_id = s.env.boot_id ? s.env.boot_id() : std::nullopt;
  session.details.started_at_ms = s.now_ms();

  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  {
    auto st = s.conn.prepare(
        "INSERT INTO sessions(session_id,launch_id,document) VALUES(?1,?2,?3) ON "
        "CONFLICT(session_id) DO UPDATE "
        "SET launch_id=excluded.launch_id,document=excluded.document");
    if (!st) return std::unexpected(st.error());
    st->bind(1, session.session_id).bind(2, session.launch_id).bind(3, json::to_text(session));
    if (auto r = st->run(); !r) return std::unexpected(r.error());
  }
  if (auto r = detail::initialize_launch(s, session, *existing); !r)
    return std::unexpected(r.error());
  OperationReceipt receipt{open.caller_id,
                           open.request_id,
                           std::string(method),
                           hash,
                           OperationState::Accepted,
                           session_result(session, OperationState::Accepted, open.request_id),
                           std::nullopt};
  if (auto r = detail::store_receipt(s.conn, receipt); !r) return std::unexpected(r.error());
  auto revision = detail::increment_revision(s.conn);
  if (!revision) return std::unexpected(revision.error());
  auto workspaces = detail::workspaces_locked(s.conn);
  if (!workspaces) return std::unexpected(workspaces.error());
  auto counts = detail::folder_session_counts_locked(s.conn);
  if (!counts) return std::unexpected(counts.error());
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());

  Change change = detail::delta_change(*revision, {session});
  change.delta->workspaces = std::move(*workspaces);
  change.delta->folder_session_counts = std::move(*counts);
  s.changes->send(std::move(change));
  return Prepared{Prepared::Launch{std::move(session)}};
}

Result<json::Value> Repository::finish_launch(std::string_view caller_id,
                                              std::string_view request_id, Session given,
                                              OperationState state,
                                              std::optional<std::string> error) {
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto receipt = detail::operation_locked(s.conn, caller_id, request_id);
  if (!receipt) return std::unexpected(receipt.error());
  if (!*receipt) return fail("unknown_request");
  {
    const auto& r = **receipt;
    const json::Value* recorded = r.result ? r.result->find("session") : nullptr;
    if (!is_launch_method(r.method) || recorded == nullptr ||
        !has_string(*recorded, "launch_id", given.launch_id)) {
      return fail("operation_method_mismatch");
    }
  }
  auto stored = detail::session_locked(s.conn, given.launch_id);
  if (!stored) return std::unexpected(stored.error());
  if (stored->session_id != given.session_id) return fail("stale_launch");

  Session kept;
  if (stored->phase == domain::LaunchPhase::Starting) {
    kept = std::move(given);
    kept.details = stored->details;
    kept.title = stored->title;
  } else {
    // The recovery scan or a stop got there first; its record stands.
    kept = std::move(*stored);
  }
  if (kept.phase == domain::LaunchPhase::Running && !kept.details.physical_start_key && kept.pid &&
      s.env.process_start_key) {
    kept.details.physical_start_key = s.env.process_start_key(*kept.pid);
  }

  OperationReceipt& r = **receipt;
  r.state = state;
  r.error = std::move(error);
  r.result = session_result(kept, state, request_id);
  {
    auto st =
        s.conn.prepare("UPDATE sessions SET document=?1 WHERE session_id=?2 AND launch_id=?3");
    if (!st) return std::unexpected(st.error());
    st->bind(1, json::to_text(kept)).bind(2, kept.session_id).bind(3, kept.launch_id);
    if (auto run = st->run(); !run) return std::unexpected(run.error());
  }
  if (auto w = detail::store_receipt(s.conn, r); !w) return std::unexpected(w.error());
  auto revision = detail::increment_revision(s.conn);
  if (!revision) return std::unexpected(revision.error());
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  s.changes->send(detail::delta_change(*revision, {std::move(kept)}));
  return std::move(*r.result);
}

Result<Prepared> Repository::prepare_stop(const protocol::StopParams& params) {
  if (!valid_request_identity(params.caller_id, params.request_id))
    return fail("invalid_request_identity");
  const std::string hash = payload_hash(json::to_value(params));
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto stored = detail::existing(s.conn, params.caller_id, params.request_id, "session.stop", hash);
  if (!stored) return std::unexpected(stored.error());
  if (*stored) return Prepared{Prepared::Replay{std::move(**stored)}};
  auto session = detail::session_locked(s.conn, params.launch_id);
  if (!session) return std::unexpected(session.error());
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  OperationReceipt receipt{params.caller_id,
                           params.request_id,
                           "session.stop",
                           hash,
                           OperationState::Accepted,
                           session_result(*session, OperationState::Accepted, params.request_id),
                           std::nullopt};
  if (auto r = detail::store_receipt(s.conn, receipt); !r) return std::unexpected(r.error());
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  return Prepared{Prepared::Launch{std::move(*session)}};
}

Result<json::Value> Repository::finish_stop(std::string_view caller_id, std::string_view request_id,
                                            std::string_view launch_id,
                                            std::optional<std::string> error) {
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto receipt = detail::operation_locked(s.conn, caller_id, request_id);
  if (!receipt) return std::unexpected(receipt.error());
  if (!*receipt) return fail("unknown_request");
  OperationReceipt& r = **receipt;
  const json::Value* recorded = r.result ? r.result->find("session") : nullptr;
  if (r.method != "session.stop" || recorded == nullptr ||
      !has_string(*recorded, "launch_id", launch_id)) {
    return fail("operation_launch_mismatch");
  }
  auto session = detail::session_locked(s.conn, launch_id);
  if (!session) return std::unexpected(session.error());
  if (business::safely_nonlive(*session)) {
    r.state = OperationState::Succeeded;
    r.error.reset();
  } else {
    r.state = OperationState::Unknown;
    r.error = error ? std::move(error) : std::optional<std::string>("stop_result_unknown");
  }
  r.result = session_result(*session, r.state, request_id);
  if (auto w = detail::store_receipt(s.conn, r); !w) return std::unexpected(w.error());
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return std::move(*r.result);
}

}  // namespace tarv::repository
