// The turn sweep: what only the passage of time can settle (a prompt that
// no hook followed, an identity that never arrived, a held program state,
// a turn silent for too long), for every hot agent session in one
// transaction; and the replay of events held for a provider identity.
#include <algorithm>
#include <map>

#include "store.hpp"
#include "tarv/domain/canonical_event.hpp"
#include "tarv/repository/business.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

using detail::Store;

namespace detail {

Result<void> release_pending(Store& s, domain::Session& session, domain::RuntimeState& runtime,
                             std::optional<std::string_view> skip_event_id, bool backlog) {
  std::vector<domain::CanonicalEvent> events;
  {
    auto st = s.conn.prepare(
        "SELECT document FROM official_events WHERE session_id=?1 AND "
        "disposition='awaiting_identity' "
        "ORDER BY rowid LIMIT 256");
    if (!st) return std::unexpected(st.error());
    st->bind(1, session.session_id);
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      const std::string text = st->text(0);
      auto event = domain::read_canonical_event(std::string_view(text));
      if (!event) return std::unexpected(json_error(event.error()));
      events.push_back(std::move(*event));
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
    return static_cast<std::int64_t>(a.occurred_at) < static_cast<std::int64_t>(b.occurred_at);
  });
  const auto rules = s.rules(runtime.provider_id);
  for (const auto& event : events) {
    if (skip_event_id && event.event_id == *skip_event_id) continue;
    const domain::RuntimeState before = runtime;
    if (runtime.reduce(event, rules) == domain::Reduction::Held) continue;
    auto st = s.conn.prepare("UPDATE official_events SET disposition='settled' WHERE event_id=?1");
    if (!st) return std::unexpected(st.error());
    st->bind(1, event.event_id);
    if (auto r = st->run(); !r) return r;
    business::project(session, runtime);
    if (auto r = outbox_transition(s, session, before, runtime, event.occurred_at, !backlog); !r)
      return r;
  }
  return {};
}

}  // namespace detail

namespace {

constexpr std::int64_t missing_hook_ms = 60000;
constexpr std::int64_t missing_start_ms = 60000;

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? INT64_MAX : INT64_MIN;
  return out;
}

Result<std::map<std::string, std::int64_t>> awaiting_list(sql::Connection& c) {
  auto st = c.prepare(
      "SELECT session_id,MIN(CAST(json_extract(document,'$.occurredAt') AS INTEGER)) FROM "
      "official_events "
      "WHERE disposition='awaiting_identity' GROUP BY session_id");
  if (!st) return std::unexpected(st.error());
  std::map<std::string, std::int64_t> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    out[st->text(0)] = st->integer(1);
  }
  return out;
}

// Every held event of this launch that names an identity names the
// candidate, and at least one does. A failing query counts as no.
bool candidate_confirmed(sql::Connection& c, const Session& session, const std::string& candidate) {
  auto count = [&](const char* sql) -> std::optional<std::int64_t> {
    auto st = c.prepare(sql);
    if (!st) return std::nullopt;
    st->bind(1, session.session_id).bind(2, session.launch_id).bind(3, candidate);
    auto row = st->step();
    if (!row || !*row) return std::nullopt;
    return st->integer(0);
  };
  const auto same = count(
      "SELECT count(*) FROM official_events WHERE session_id=?1 AND "
      "disposition='awaiting_identity' "
      "AND json_extract(document,'$.launchID')=?2 AND "
      "json_extract(document,'$.providerSessionID')=?3");
  const auto other = count(
      "SELECT count(*) FROM official_events WHERE session_id=?1 AND "
      "disposition='awaiting_identity' "
      "AND json_extract(document,'$.launchID')=?2 AND json_extract(document,'$.providerSessionID') "
      "IS NOT NULL "
      "AND json_extract(document,'$.providerSessionID')<>?3");
  return same && other && *same > 0 && *other == 0;
}

}  // namespace

Result<SweepReport> Repository::sweep_report(std::int64_t now_ms) {
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto awaiting = awaiting_list(s.conn);
  if (!awaiting) return std::unexpected(awaiting.error());
  auto hot = detail::sessions_where(
      s.conn,
      "SELECT document FROM sessions WHERE archived=0 AND provider_id IS NOT NULL AND "
      "(always_hot=1 "
      "OR json_extract(document,'$.agent_state') IN ('submitted','running') "
      "OR EXISTS(SELECT 1 FROM official_events e WHERE e.session_id=sessions.session_id "
      "AND e.disposition='awaiting_identity')) ORDER BY rowid");
  if (!hot) return std::unexpected(hot.error());

  std::optional<std::int64_t> earliest;
  std::vector<Session> changed;
  SweepReport report;
  for (auto& session : *hot) {
    const auto& d = session.details;
    if (!d.provider_id || !d.integration_enabled) continue;
    auto runtime = detail::runtime_locked(s.conn, session);
    if (!runtime) return std::unexpected(runtime.error());
    if (runtime->launch_id != session.launch_id) continue;
    const domain::RuntimeState before = *runtime;
    const std::string provider = *d.provider_id;

    if (runtime->submit_at) {
      if ((runtime->hook_at && *runtime->hook_at >= *runtime->submit_at) || runtime->terminated) {
        runtime->submit_at.reset();
      } else if (saturating_sub(now_ms, *runtime->submit_at) >= missing_hook_ms) {
        runtime->submit_at.reset();
        if (auto r = detail::put_health(s.conn, provider, "no_hook_after_prompt", now_ms); !r) {
          return std::unexpected(r.error());
        }
        if (std::find(report.providers.begin(), report.providers.end(), provider) ==
            report.providers.end()) {
          report.providers.push_back(provider);
        }
      }
    }

    if (auto it = awaiting->find(session.session_id);
        it != awaiting->end() && saturating_sub(now_ms, it->second) > missing_start_ms - 1) {
      if (auto r = detail::put_health(s.conn, provider, "session_start_missing", now_ms); !r) {
        return std::unexpected(r.error());
      }
      if (runtime->conflicts.size() == 1) {
        const std::string candidate = runtime->conflicts.front();
        const auto& expected = session.details.resume_expected_identity;
        bool adopt = false;
        if (!expected || *expected == candidate) {
          adopt = !runtime->provider_session_id || candidate_confirmed(s.conn, session, candidate);
        }
        if (adopt && runtime->adopt_identity(it->second)) {
          business::project(session, *runtime);
          if (auto r = detail::release_pending(s, session, *runtime, std::nullopt, false); !r) {
            return std::unexpected(r.error());
          }
        }
      }
    }

    const auto rules = s.rules(runtime->provider_id);
    runtime->report_turns = rules.program_reports_turns;
    runtime->report_blocks = rules.program_reports_blocks;
    runtime->settle_program(now_ms);
    if (session.agent_state == domain::AgentState::Submitted ||
        session.agent_state == domain::AgentState::Running) {
      runtime->settle_stale(now_ms);
    }
    if (auto at = runtime->vezu_settle_at(); at && (!earliest || *at < *earliest)) earliest = at;
    if (*runtime == before) continue;
    business::project(session, *runtime);
    if (auto r = detail::outbox_transition(s, session, before, *runtime, now_ms, true); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = detail::persist_session(s.conn, session, &*runtime); !r)
      return std::unexpected(r.error());
    changed.push_back(session);
  }

  std::uint64_t revision = 0;
  if (!changed.empty()) {
    auto next = detail::increment_revision(s.conn);
    if (!next) return std::unexpected(next.error());
    revision = *next;
  }
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  s.sweep_due.store(earliest.value_or(detail::no_sweep_due), std::memory_order_release);
  report.changed = changed.size();
  report.hot = hot->size();
  if (!changed.empty()) s.changes->send(detail::delta_change(revision, std::move(changed)));
  return report;
}

}  // namespace tarv::repository
