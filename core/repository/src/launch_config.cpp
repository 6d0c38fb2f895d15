// The two steps of launch preparation that fill the new launch's business
// records: its session details (before the transaction) and its runtime
// document and workspace (inside it).
#include "business_records.hpp"
#include "store.hpp"
#include "tarv/domain/safe_identifier.hpp"
#include "tarv/domain/title_text.hpp"

namespace tarv::repository::detail {

namespace {

const protocol::LauncherDefinition* provider_definition(
    const std::vector<protocol::LauncherDefinition>& catalog, std::string_view provider_id) {
  for (const auto& l : catalog) {
    if (l.built_in && l.provider_id && *l.provider_id == provider_id) return &l;
  }
  return nullptr;
}

Result<void> register_workspace(sql::Connection& c, const std::string& cwd) {
  std::int64_t count = 0;
  {
    auto st = c.prepare("SELECT count(*) FROM workspaces");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    count = *row ? st->integer(0) : 0;
  }
  auto st = c.prepare("INSERT OR IGNORE INTO workspaces VALUES(?1,?1,?2,?3)");
  if (!st) return std::unexpected(st.error());
  st->bind(1, cwd).bind(2, file_name_of(cwd)).bind(3, count);
  return st->run();
}

}  // namespace

Result<std::optional<std::string>> given_title(const protocol::OpenParams& open) {
  if (!open.title || trimmed_text(*open.title).empty()) return std::optional<std::string>{};
  // The starting title is the user's title, so it obeys the same rule as a
  // rename: a control or direction-override character never reaches the
  // store or the screens that show the title.
  auto normalized = domain::normalize_title(*open.title);
  if (!normalized) return fail("unsafe_session_title");
  return normalized;
}

Result<void> configure_session(Store& s, domain::Session& session, const protocol::OpenParams& open,
                               const std::optional<domain::Session>& previous) {
  auto given = given_title(open);
  if (!given) return std::unexpected(given.error());
  const auto title = std::move(*given);
  const bool resume = open.resume_id.has_value();
  domain::SessionDetails d;
  d.launcher_id = open.launcher_id.value_or("terminal");
  d.launch_mode = resume ? "resume" : "fresh";
  d.workspace_id = open.cwd;
  d.title_source = title ? "user" : "launcher";
  d.user_title = title;
  d.provider_id = open.provider_id;
  d.integration_revision = open.integration_revision;

  if (open.provider_id) {
    std::vector<protocol::LauncherDefinition> catalog;
    if (s.env.launcher_catalog) catalog = s.env.launcher_catalog();
    const auto* def = provider_definition(catalog, *open.provider_id);
    if (def == nullptr) return fail("unknown_provider");
    if (open.integration_revision != def->integration_revision)
      return fail("integration_revision_mismatch");
    auto enabled = consent(s.conn, *open.provider_id);
    if (!enabled) return std::unexpected(enabled.error());
    d.integration_enabled = *enabled;
  }

  bool assigned = false;
  if (!resume && open.provider_id) {
    auto agent = s.agent(*open.provider_id);
    if (agent && agent->assigned_identity) {
      if (auto identity = agent->assigned_identity(open.args)) {
        // The identity goes back on a command line when the session is
        // resumed: one led by "-" would be read as an option there.
        if (!domain::safe_identifier(*identity, 256) || identity->starts_with('-'))
          return fail("invalid_assigned_official_identity");
        d.provider_session_id = identity;
        d.resume_expected_identity = identity;
        d.recovery_reason = "awaiting_assigned_official_identity";
        assigned = true;
      }
    }
  }

  if (!resume && previous && !title && !assigned) {
    const auto& p = previous->details;
    if (p.provider_id == open.provider_id && p.can_resume && p.title_source != "launcher") {
      session.title = previous->title;
      d.title_source = p.title_source;
    }
  }

  if (resume && !previous) {
    session.details = std::move(d);
    return {};
  }
  if (resume) {
    const auto& p = previous->details;
    if (p.provider_id != open.provider_id || !p.can_resume ||
        p.provider_session_id != open.resume_id) {
      return fail("resume_identity_not_verified");
    }
  }

  if (previous) d.user_title = previous->details.user_title ? previous->details.user_title : title;

  if (resume) {
    const auto& p = previous->details;
    d.provider_session_id = p.provider_session_id;
    d.provider_session_title = p.provider_session_title;
    d.first_request_title = p.first_request_title;
    session.title = previous->title;
    d.title_source = p.title_source;
    d.attention.reset();
    d.unread = false;
    d.resume_expected_identity = open.resume_id;
    d.recovery_reason = "awaiting_exact_resume_identity";
  }
  session.details = std::move(d);
  return {};
}

Result<void> initialize_launch(Store& s, domain::Session& session,
                               const std::optional<domain::Session>& previous) {
  const bool resume = session.details.launch_mode == "resume";
  std::optional<domain::RuntimeState> previous_runtime;
  if (previous) {
    auto rt = runtime_locked(s.conn, *previous);
    if (!rt) return std::unexpected(rt.error());
    previous_runtime = std::move(*rt);
  }

  const std::string provider = session.details.provider_id.value_or("terminal");
  domain::RuntimeState rt;
  if (resume && previous_runtime) {
    rt = *previous_runtime;
  } else {
    rt = domain::RuntimeState::create(provider, session.session_id, session.launch_id);
    if (!resume && previous) {
      const auto& p = previous->details;
      if (p.can_resume && p.provider_session_id) {
        rt.held_identity = p.provider_session_id;
        if (p.title_source != "launcher") {
          rt.held_title = previous->title;
          rt.held_title_source = p.title_source;
        }
      } else {
        rt.held_identity = previous_runtime->held_identity;
        rt.held_title = previous_runtime->held_title;
        rt.held_title_source = previous_runtime->held_title_source;
      }
    }
  }

  if (resume && !rt.provider_session_id && rt.held_identity &&
      rt.held_identity == session.details.resume_expected_identity) {
    rt.provider_session_id = rt.held_identity;
    if (rt.held_title) {
      const std::string source = rt.held_title_source.value_or("");
      if (source == "provider") {
        if (!rt.provider_title) rt.provider_title = rt.held_title;
      } else if (source == "terminal") {
        if (!rt.terminal_title) rt.terminal_title = rt.held_title;
      } else if (!rt.first_request_title) {
        rt.first_request_title = rt.held_title;
      }
    }
    rt.held_identity.reset();
    rt.held_title.reset();
    rt.held_title_source.reset();
  }

  rt.provider_id = provider;
  rt.session_id = session.session_id;
  rt.launch_id = session.launch_id;
  rt.phase = std::string(domain::phases::idle);
  rt.terminated = false;
  rt.identity_at.reset();
  rt.identity_event_id.reset();
  rt.conflicts.clear();
  rt.identity_overflow = false;
  rt.hook_at.reset();
  rt.applied_hook_at.reset();
  rt.last_state_at.reset();
  rt.processed.clear();
  rt.current_turn.reset();
  rt.outcome.reset();
  rt.attention.reset();
  rt.candidate_at.reset();
  rt.read_through.reset();
  rt.read_at.reset();
  if (!resume) rt.provider_session_id = session.details.provider_session_id;

  if (previous) {
    if (auto r = cancel_session_outbox(s, previous->session_id); !r) return r;
  }
  if (auto r = put_runtime(s.conn, session.session_id, rt); !r) return r;

  bool changed = false;
  auto& d = session.details;
  if (resume && rt.provider_session_id && rt.provider_session_id == d.resume_expected_identity) {
    changed = !d.can_resume;
    d.can_resume = true;
  } else if (rt.held_identity && !rt.provider_session_id && !rt.identity_at &&
             rt.conflicts.empty() && !rt.identity_overflow) {
    changed = !d.can_resume || d.provider_session_id != rt.held_identity;
    d.can_resume = true;
    d.provider_session_id = rt.held_identity;
  }
  if (changed) {
    auto st = s.conn.prepare("UPDATE sessions SET document=?1 WHERE session_id=?2");
    if (!st) return std::unexpected(st.error());
    st->bind(1, json::to_text(session)).bind(2, session.session_id);
    if (auto r = st->run(); !r) return r;
  }
  return register_workspace(s.conn, session.cwd);
}

}  // namespace tarv::repository::detail
