// What may happen to a session after its launch: the recovery plan a
// client asks for before it archives, removes or runs a session again, and
// the write-back of a launch the runtime re-attached to or found ended.
#include "business_records.hpp"
#include "store.hpp"
#include "tarv/json/json.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

using detail::Store;
using protocol::RecoveryPurpose;

namespace {

constexpr std::string_view default_recovery_caller = "tarv-recovery";
constexpr std::uint16_t planned_cols = 80;
constexpr std::uint16_t planned_rows = 24;

bool exit_proven(const Session& s) {
  const bool ended =
      s.phase == domain::LaunchPhase::Exited || s.phase == domain::LaunchPhase::Stopped;
  if (!ended) return false;
  if (s.exit_code) return true;
  const auto& end = s.details.physical_end;
  return end && end->launch_id == s.launch_id && end->observed_at_ms >= 0;
}

bool is_live(const Session& s) {
  return s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
}

std::optional<std::string> raw_text(const json::Value& params, std::string_view key) {
  const json::Value* v = params.is_object() ? params.find(key) : nullptr;
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

protocol::RecoveryPlan close_plan(Session session, const protocol::LauncherDefinition& launcher) {
  protocol::RecoveryPlan plan;
  const bool resumable = session.details.can_resume;
  plan.can_resume = resumable;
  if (exit_proven(session)) {
    plan.can_archive = true;
    plan.can_remove = session.details.archived;
  } else if (is_live(session) && (!launcher.provider_id || resumable)) {
    plan.can_archive = true;
    plan.can_remove = false;
  } else {
    plan.can_archive = false;
    plan.can_remove = false;
    plan.reason = "official_recovery_identity_not_verified";
  }
  plan.session = std::move(session);
  return plan;
}

Result<protocol::RecoveryPlan> launch_plan(Store& s, Session session,
                                           const protocol::LauncherDefinition& launcher,
                                           RecoveryPurpose purpose, const json::Value& raw) {
  if (is_live(session)) return fail("existing_launch_still_live");
  if (!exit_proven(session)) return fail("physical_execution_not_confirmed_exited");
  protocol::RecoveryPlan plan;
  plan.can_resume = session.details.can_resume;
  plan.can_picker = launcher.picker_args.has_value();
  // The identity becomes an argument of the resumed program: one led by
  // "-" would be taken for an option, so it is never resumed from.
  const auto& identity = session.details.provider_session_id;
  const bool option_like = identity && identity->starts_with('-');
  if (purpose == RecoveryPurpose::Resume && (!session.details.can_resume || option_like)) {
    plan.reason = "official_identity_not_verified";
    plan.session = std::move(session);
    return plan;
  }
  std::vector<std::string> args;
  switch (purpose) {
    case RecoveryPurpose::Resume:
      args = launcher.resume_prefix;
      if (session.details.provider_session_id) args.push_back(*session.details.provider_session_id);
      break;
    case RecoveryPurpose::Picker:
      if (!launcher.picker_args) return fail("resume_picker_unsupported");
      args = *launcher.picker_args;
      break;
    default: args = launcher.args; break;
  }
  std::optional<std::string> executable;
  if (s.env.launcher_executable) executable = s.env.launcher_executable(launcher);
  if (!executable) return fail("launcher_unavailable");

  protocol::OpenParams open;
  open.caller_id = raw_text(raw, "caller_id").value_or(std::string(default_recovery_caller));
  open.request_id = raw_text(raw, "request_id").value_or(platform::random_uuid());
  open.session_id = session.session_id;
  open.launcher_id = launcher.id;
  open.provider_id = launcher.provider_id;
  open.integration_revision = launcher.integration_revision;
  if (purpose == RecoveryPurpose::Resume) open.resume_id = session.details.provider_session_id;
  open.cwd = session.cwd;
  open.executable = std::move(*executable);
  open.args = std::move(args);
  open.title = session.details.user_title;
  open.cols = planned_cols;
  open.rows = planned_rows;
  plan.open_params = std::move(open);
  plan.session = std::move(session);
  return plan;
}

}  // namespace

Result<json::Value> Repository::recovery_plan(const json::Value& params) {
  auto request = json::from_value<protocol::RecoveryParams>(params);
  if (!request) return detail::params_refusal(request.error());
  Store& s = *store_;
  Session session;
  {
    std::lock_guard lock(s.mutex);
    auto read = detail::session_id_locked(s.conn, request->session_id);
    if (!read) return std::unexpected(read.error());
    session = std::move(*read);
  }
  if (request->expected_launch_id && *request->expected_launch_id != session.launch_id)
    return fail("stale_session_launch");
  protocol::LauncherDefinition launcher;
  {
    std::lock_guard lock(s.mutex);
    const std::string id =
        session.details.launcher_id.empty() ? "terminal" : session.details.launcher_id;
    auto read = detail::stored_launcher(s, id);
    if (!read) return std::unexpected(read.error());
    launcher = std::move(*read);
  }
  const auto purpose = request->purpose.value_or(RecoveryPurpose::Resume);
  if (purpose == RecoveryPurpose::Close)
    return json::to_value(close_plan(std::move(session), launcher));
  auto plan = launch_plan(s, std::move(session), launcher, purpose, params);
  if (!plan) return std::unexpected(plan.error());
  return json::to_value(*plan);
}

Result<Session> Repository::recover_launch(Session session, const HolderEvidence& evidence) {
  const auto bad_evidence = [] { return fail("invalid_physical_recovery_evidence"); };
  if (evidence.launch_id != session.launch_id || evidence.pid == 0 || evidence.holder_pid == 0 ||
      !evidence.identity_matched || !session.pid || *session.pid != evidence.pid)
    return bad_evidence();
  const auto bad_phase = [] { return fail("invalid_physical_recovery_phase"); };
  switch (session.phase) {
    case domain::LaunchPhase::Running:
      if (evidence.exit_code) return bad_phase();
      break;
    case domain::LaunchPhase::Exited:
    case domain::LaunchPhase::Stopped:
      if (!evidence.exit_code || !session.exit_code || *session.exit_code != *evidence.exit_code)
        return bad_phase();
      break;
    default: return bad_phase();
  }

  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto stored = detail::session_locked(s.conn, session.launch_id);
  if (!stored) return std::unexpected(stored.error());
  if (stored->session_id != session.session_id) return fail("stale_recovery_launch");
  bool already_ended = false;
  if (stored->phase == domain::LaunchPhase::Exited ||
      stored->phase == domain::LaunchPhase::Stopped) {
    if (stored->exit_code) {
      if (session.exit_code != stored->exit_code) return fail("stale_recovery_launch");
      already_ended = true;
    } else {
      if (session.exit_code) return fail("stale_recovery_launch");
      const auto& end = stored->details.physical_end;
      already_ended = end && end->launch_id == stored->launch_id && end->observed_at_ms >= 0;
    }
  }
  session.details = std::move(stored->details);
  session.agent_state = stored->agent_state;

  std::optional<domain::RuntimeState> runtime;
  if (session.exit_code) {
    const std::int64_t now = s.now_ms();
    // Reading the holder's exit record again (a viewer after a restart of
    // the service) is no news about the launch: an end already recorded
    // keeps the moment it was seen, which is the session's last activity.
    const auto& recorded = session.details.physical_end;
    const bool end_recorded = already_ended && recorded &&
                              recorded->launch_id == session.launch_id &&
                              recorded->observed_at_ms >= 0;
    if (!end_recorded)
      session.details.physical_end =
          domain::PhysicalEnd{session.launch_id, domain::PhysicalEndReason::HolderExit, now};
    if (!already_ended) {
      auto ended = detail::settle_runtime_end(s, session, true, now);
      if (!ended) return std::unexpected(ended.error());
      runtime = std::move(*ended);
    }
  } else if (already_ended) {
    return fail("physical_execution_already_ended");
  }
  if (auto r = detail::persist_session(s.conn, session, runtime ? &*runtime : nullptr); !r)
    return std::unexpected(r.error());
  if (auto r = detail::settle_recovered_launch_receipts(s.conn, session); !r)
    return std::unexpected(r.error());
  auto revision = detail::increment_revision(s.conn);
  if (!revision) return std::unexpected(revision.error());
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  s.changes->send(detail::delta_change(*revision, {session}));
  return session;
}

}  // namespace tarv::repository
