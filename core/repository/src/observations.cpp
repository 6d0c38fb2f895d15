// Runtime observations the service makes itself (program status reports,
// viewer input, interrupts, terminal titles) and confirmed physical ends.
#include <functional>

#include "store.hpp"
#include "tarv/domain/safe_identifier.hpp"
#include "tarv/repository/business.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

using detail::Store;

namespace {

// One reducer step; true when it changed the state.
using Step = std::function<bool(domain::RuntimeState&)>;

// The shared sequence: load the launch's session and runtime, apply the
// step, and persist and broadcast only when it changed something.
Result<void> observe(Store& s, std::string_view launch_id, std::int64_t now, const Step& step) {
  // Held until the function returns, so loading, the step, the write and the broadcast form one
  // unit, and changes are sent in the order of their revisions.
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto session = detail::session_locked(s.conn, launch_id);
  if (!session) return std::unexpected(session.error());
  // A launch without integration or a provider has no runtime to observe. That counts as success,
  // and nothing is written.
  if (!session->details.integration_enabled || !session->details.provider_id) return {};
  auto runtime = detail::runtime_locked(s.conn, *session);
  if (!runtime) return std::unexpected(runtime.error());
  // The step changes the runtime in place, and the outbox needs both sides to see which
  // notification is owed or withdrawn.
  const domain::RuntimeState before = *runtime;
  // The stored runtime may belong to another launch of the session; an observation of this one
  // must not alter it.
  if (runtime->launch_id != launch_id) return {};
  if (!step(*runtime)) return {};
  business::project(*session, *runtime);
  if (auto r = detail::outbox_transition(s, *session, before, *runtime, now, true); !r) return r;
  if (auto r = detail::persist_session(s.conn, *session, &*runtime); !r) return r;
  const auto settle_at = runtime->vezu_settle_at();
  auto revision = detail::increment_revision(s.conn);
  if (!revision) return std::unexpected(revision.error());
  if (auto r = tx->commit(); !r) return r;
  // The sweep and the listeners are told only after the commit, so they do not act on a change
  // that failed to be stored. The session is moved into the broadcast, which makes this its last
  // use.
  if (settle_at) s.lower_sweep_due(*settle_at);
  s.changes->send(detail::delta_change(*revision, {std::move(*session)}));
  return {};
}

}  // namespace

Result<void> Repository::observe_program(std::string_view launch_id, domain::ProgramReport report,
                                         std::int64_t now_ms) {
  Store& s = *store_;
  return observe(s, launch_id, now_ms, [&](domain::RuntimeState& rt) {
    // The provider's rules are set before each report is applied, so apply_program works with the
    // current ones. Setting them does not count as a change: if it returns false, they are not
    // stored.
    const auto rules = s.rules(rt.provider_id);
    rt.report_turns = rules.program_reports_turns;
    rt.report_blocks = rules.program_reports_blocks;
    return rt.apply_program(std::move(report), now_ms);
  });
}

Result<void> Repository::observe_input(std::string_view launch_id, bool choice, bool prompt,
                                       std::int64_t now_ms) {
  return observe(*store_, launch_id, now_ms, [&](domain::RuntimeState& rt) {
    // An input is first taken as an answer. Only when that changes nothing is a prompt noted as a
    // submit, so one input is not counted as both.
    bool changed = rt.answer(now_ms, choice);
    if (prompt && !changed) changed = rt.note_submit(now_ms);
    return changed;
  });
}

Result<void> Repository::observe_interrupt(std::string_view launch_id, bool ctrl_c,
                                           std::int64_t now_ms) {
  Store& s = *store_;
  return observe(s, launch_id, now_ms, [&](domain::RuntimeState& rt) {
    // Ctrl+C counts as an interrupt only for agents that say so, and for an unknown agent it is
    // ignored. Esc needs no such leave.
    if (ctrl_c) {
      auto agent = s.agent(rt.provider_id);
      if (!agent || !agent->ctrl_c_interrupts) return false;
    }
    return rt.interrupt(now_ms, ctrl_c ? "ctrl_c" : "esc");
  });
}

Result<void> Repository::observe_terminal_title(std::string_view launch_id, std::string title,
                                                std::int64_t now_ms) {
  Store& s = *store_;
  return observe(s, launch_id, now_ms, [&](domain::RuntimeState& rt) {
    auto agent = s.agent(rt.provider_id);
    // The parser is optional. Without one, or when it makes nothing of the title, the title
    // already held stays as it is.
    if (!agent || !agent->parse_terminal_title) return false;
    auto parsed = agent->parse_terminal_title(title);
    if (!parsed) return false;
    return rt.set_terminal_title(std::move(parsed));
  });
}

Result<Session> Repository::confirm_physical_end(std::string_view session_id,
                                                 domain::PhysicalEnd evidence) {
  constexpr std::int64_t future_slack_ms = 5000;
  if (!domain::safe_identifier(evidence.launch_id, 64) || evidence.observed_at_ms < 0) {
    return fail("invalid_physical_end_evidence");
  }
  Store& s = *store_;
  // Allows for clocks that differ slightly: with the store at 100000, evidence from 105000 is
  // accepted and 105001 is refused.
  if (evidence.observed_at_ms - future_slack_ms > s.now_ms())
    return fail("invalid_physical_end_evidence");

  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto session = detail::session_locked(s.conn, evidence.launch_id);
  if (!session) return std::unexpected(session.error());
  // The session is found through the launch in the evidence, so it must be compared with the one
  // the caller named before anything is ended.
  if (session->session_id != session_id) return fail("stale_physical_end_launch");
  // Makes a repeated confirmation harmless: the session comes back as it is, with no new revision
  // and no broadcast.
  if (business::safely_nonlive(*session)) return std::move(*session);

  // Stopped is kept, because it says more than Exited; every other phase becomes Exited.
  if (session->phase != domain::LaunchPhase::Stopped) session->phase = domain::LaunchPhase::Exited;
  // Both values are read before the evidence is moved into the session.
  const bool holder_exit = evidence.reason == domain::PhysicalEndReason::HolderExit;
  const std::int64_t at = evidence.observed_at_ms;
  session->details.physical_end = std::move(evidence);
  auto ended = detail::settle_runtime_end(s, *session, false, at);
  if (!ended) return std::unexpected(ended.error());
  // There may be no runtime to settle; then only the session is written.
  if (auto r = detail::persist_session(s.conn, *session, *ended ? &**ended : nullptr); !r) {
    return std::unexpected(r.error());
  }
  // Launch receipts are settled only when the holder itself exited, stop receipts whatever the
  // reason. Both belong to the same transaction as the end, so neither can be stored without it.
  if (holder_exit) {
    if (auto r = detail::settle_recovered_launch_receipts(s.conn, *session); !r)
      return std::unexpected(r.error());
  }
  if (auto r = detail::settle_proven_stop_receipts(s.conn, *session); !r)
    return std::unexpected(r.error());
  auto revision = detail::increment_revision(s.conn);
  if (!revision) return std::unexpected(revision.error());
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  // Sends a copy, since the session is still needed as the return value.
  s.changes->send(detail::delta_change(*revision, {*session}));
  return std::move(*session);
}

}  // namespace tarv::repository
