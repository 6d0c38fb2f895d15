// Loading and saving a session with its launch's runtime state, and ending
// a launch's runtime once its process is gone.
#include <algorithm>

#include "store.hpp"
#include "tarv/repository/business.hpp"
#include "tarv/repository/receipts.hpp"

namespace tarv::repository::detail {

Result<domain::RuntimeState> runtime_locked(sql::Connection& c, const domain::Session& session) {
  auto st = c.prepare("SELECT document FROM business_runtime WHERE session_id=?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, session.session_id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (*row) return read_runtime(st->text(0));
  return domain::RuntimeState::create(session.details.provider_id.value_or("terminal"),
                                      session.session_id, session.launch_id);
}

Result<void> put_runtime(sql::Connection& c, std::string_view session_id,
                         const domain::RuntimeState& runtime) {
  auto st = c.prepare(
      "INSERT INTO business_runtime VALUES(?1,?2) ON CONFLICT(session_id) DO UPDATE SET "
      "document=excluded.document");
  if (!st) return std::unexpected(st.error());
  st->bind(1, session_id).bind(2, json::to_text(runtime));
  return st->run();
}

Result<void> persist_session(sql::Connection& c, const domain::Session& session,
                             const domain::RuntimeState* runtime) {
  auto st = c.prepare("UPDATE sessions SET launch_id=?1,document=?2 WHERE session_id=?3");
  if (!st) return std::unexpected(st.error());
  st->bind(1, session.launch_id).bind(2, json::to_text(session)).bind(3, session.session_id);
  if (auto r = st->run(); !r) return r;
  if (c.changes() != 1) return fail("unknown_session");
  if (runtime != nullptr) return put_runtime(c, session.session_id, *runtime);
  return {};
}

Result<std::optional<domain::RuntimeState>> settle_runtime_end(Store& s, domain::Session& session,
                                                               bool exit_known, std::int64_t at) {
  using Out = std::optional<domain::RuntimeState>;
  if (!session.details.integration_enabled || !session.details.provider_id) return Out{};
  auto runtime = runtime_locked(s.conn, session);
  if (!runtime) return std::unexpected(runtime.error());
  if (runtime->launch_id != session.launch_id) return Out{};
  const domain::RuntimeState before = *runtime;
  const bool unexpected = exit_known && session.exit_code.value_or(1) != 0;
  const bool stopped = session.phase == domain::LaunchPhase::Stopped;
  if (!runtime->end_runtime(at, unexpected, stopped)) return Out{};
  business::project(session, *runtime);
  if (auto r = outbox_transition(s, session, before, *runtime, at, true); !r)
    return std::unexpected(r.error());
  return Out(std::move(*runtime));
}

Result<void> put_health(sql::Connection& c, std::string_view provider_id, std::string_view reason,
                        std::int64_t at) {
  json::Object doc;
  doc.set("reason", json::Value(reason));
  doc.set("at", json::Value(at));
  auto st = c.prepare(
      "INSERT INTO integration_health VALUES(?1,?2) ON CONFLICT(provider_id) DO UPDATE SET "
      "document=excluded.document");
  if (!st) return std::unexpected(st.error());
  st->bind(1, provider_id).bind(2, json::write(json::Value(std::move(doc))));
  return st->run();
}

Result<void> settle_recovered_launch_receipts(sql::Connection& c, const domain::Session& session) {
  std::vector<protocol::OperationReceipt> receipts;
  {
    // Only this launch's unsettled opens are read: the receipt table grows
    // with every request and this runs under the store's lock at every
    // recovery and holder exit.
    auto st = c.prepare(
        "SELECT document FROM operations WHERE json_extract(document,'$.method') IN "
        "('session.open','session.restore') "
        "AND json_extract(document,'$.state') NOT IN ('succeeded','failed') "
        "AND json_extract(document,'$.result.session.launch_id')=?1");
    if (!st) return std::unexpected(st.error());
    st->bind(1, session.launch_id);
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto receipt = read_receipt(st->text(0));
      if (!receipt) return std::unexpected(receipt.error());
      receipts.push_back(std::move(*receipt));
    }
  }
  for (auto& receipt : receipts) {
    if (receipt.method != "session.open" && receipt.method != "session.restore") continue;
    if (receipt.state == protocol::OperationState::Succeeded ||
        receipt.state == protocol::OperationState::Failed) {
      continue;
    }
    if (!receipt.result) continue;
    const json::Value* recorded = receipt.result->find("session");
    const json::Value* launch = recorded != nullptr ? recorded->find("launch_id") : nullptr;
    if (launch == nullptr || !launch->is_string() || launch->as_string() != session.launch_id)
      continue;
    receipt.state = protocol::OperationState::Succeeded;
    receipt.error.reset();
    receipt.result = repository::session_result(session, protocol::OperationState::Succeeded,
                                                receipt.request_id);
    if (auto r = store_receipt(c, receipt); !r) return r;
  }
  return {};
}

Result<void> settle_proven_stop_receipts(sql::Connection& c, const domain::Session& session) {
  if (!business::safely_nonlive(session)) return {};
  std::vector<protocol::OperationReceipt> receipts;
  {
    auto st = c.prepare(
        "SELECT document FROM operations WHERE json_extract(document,'$.method')='session.stop' "
        "AND json_extract(document,'$.state')='unknown' "
        "AND json_extract(document,'$.result.session.launch_id')=?1");
    if (!st) return std::unexpected(st.error());
    st->bind(1, session.launch_id);
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto receipt = read_receipt(st->text(0));
      if (!receipt) return std::unexpected(receipt.error());
      receipts.push_back(std::move(*receipt));
    }
  }
  for (auto& receipt : receipts) {
    receipt.state = protocol::OperationState::Succeeded;
    receipt.error.reset();
    receipt.result = repository::session_result(session, protocol::OperationState::Succeeded,
                                                receipt.request_id);
    if (auto r = store_receipt(c, receipt); !r) return r;
  }
  return {};
}

}  // namespace tarv::repository::detail
