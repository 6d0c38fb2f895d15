// Which canonical events each agent may legitimately produce. The session
// store refuses everything else, so a forged or misrouted event file cannot
// put a session into a state its agent never reports.

#include <algorithm>

#include "agents/claude_family.hpp"
#include "tarv/providers/catalog.hpp"

namespace tarv::providers {

namespace {

using domain::AttentionReason;
using domain::Authority;
using domain::EventKind;
using Tag = EventKind::Tag;

bool source_listed(const Agent& agent, const EventKind& kind) {
  const auto* observed = kind.get<EventKind::SessionObserved>();
  return observed && std::ranges::find(agent.session_sources, std::string_view(observed->source)) !=
                         agent.session_sources.end();
}

bool outcome_failed_or_cancelled(const EventKind& kind) {
  const auto* f = kind.get<EventKind::TurnFinished>();
  return f && (f->outcome.is_failed() || f->outcome.is_cancelled());
}

bool provider_session_ended(const EventKind& kind) {
  const auto* e = kind.get<EventKind::RuntimeEnded>();
  return e && e->reason.is_provider_session_ended();
}

bool reason_is(const EventKind& kind, AttentionReason::Kind reason) {
  const auto* a = kind.get<EventKind::AttentionRequested>();
  return a && a->reason.kind() == reason;
}

bool outcome_unknown(const EventKind& kind) {
  const auto* f = kind.get<EventKind::TurnFinished>();
  return f && f->outcome.is_unknown();
}

// claude-code, qoder and codex; `lenient` (not codex) admits confirmed
// attention of any reason, confirmed failed turns and candidate attention of
// any reason.
bool family_rule(const Agent& agent, const EventKind& kind, Authority authority, bool lenient) {
  if (authority == Authority::ConfirmedProvider) {
    switch (kind.tag()) {
      case Tag::SessionObserved: return source_listed(agent, kind);
      case Tag::TurnStarted:
      case Tag::ActivityObserved: return true;
      case Tag::AttentionRequested:
        return lenient || reason_is(kind, AttentionReason::Kind::Elicitation);
      case Tag::TurnFinished: {
        const auto* f = kind.get<EventKind::TurnFinished>();
        return f->outcome.is_cancelled() || (lenient && f->outcome.is_failed());
      }
      case Tag::RuntimeEnded: return provider_session_ended(kind);
      default: return false;
    }
  }
  if (authority == Authority::ProviderCandidate) {
    if (kind.is<EventKind::AttentionRequested>())
      return lenient || reason_is(kind, AttentionReason::Kind::Permission);
    return outcome_unknown(kind);
  }
  return false;
}

}  // namespace

namespace detail {

bool claude_family_permits(const Agent& agent, const EventKind& kind, Authority authority) {
  return family_rule(agent, kind, authority, true);
}

bool codex_permits(const Agent& agent, const EventKind& kind, Authority authority) {
  if (authority == Authority::ConfirmedProvider && kind.is<EventKind::SessionMetadataObserved>())
    return true;
  if (authority == Authority::ProviderCandidate) {
    const auto* f = kind.get<EventKind::TurnFinished>();
    if (f && f->outcome.failure_code() && *f->outcome.failure_code() == "model-request-failed")
      return true;
  }
  return family_rule(agent, kind, authority, false);
}

bool kimi_permits(const Agent& agent, const EventKind& kind, Authority authority) {
  if (authority == Authority::ConfirmedProvider)
    return kind.tag() == Tag::SessionObserved
               ? source_listed(agent, kind)
               : kind.tag() == Tag::SessionMetadataObserved || kind.tag() == Tag::ActivityObserved;
  if (authority == Authority::ProviderCandidate)
    return reason_is(kind, AttentionReason::Kind::Permission);
  return false;
}

bool pi_permits(const Agent& agent, const EventKind& kind, Authority authority) {
  if (authority != Authority::ConfirmedProvider) return false;
  switch (kind.tag()) {
    case Tag::SessionObserved: return source_listed(agent, kind);
    case Tag::SessionMetadataObserved:
    case Tag::TurnStarted:
    case Tag::ActivityObserved:
    case Tag::AttentionRequested:
    case Tag::TurnFinished: return true;
    case Tag::RuntimeEnded: return provider_session_ended(kind);
    default: return false;
  }
}

bool antigravity_permits(const Agent&, const EventKind& kind, Authority authority) {
  if (authority != Authority::ConfirmedProvider) return false;
  switch (kind.tag()) {
    case Tag::SessionObserved: return kind.get<EventKind::SessionObserved>()->source == "startup";
    case Tag::TurnStarted:
    case Tag::ActivityObserved:
    case Tag::AttentionRequested:
    case Tag::TurnFinished: return true;
    default: return false;
  }
}

bool codebuddy_permits(const Agent& agent, const EventKind& kind, Authority authority) {
  if (authority == Authority::ConfirmedProvider) {
    switch (kind.tag()) {
      case Tag::SessionObserved: return source_listed(agent, kind);
      case Tag::TurnStarted:
      case Tag::ActivityObserved:
      case Tag::AttentionRequested: return true;
      case Tag::TurnFinished: return outcome_failed_or_cancelled(kind);
      case Tag::RuntimeEnded: return provider_session_ended(kind);
      default: return false;
    }
  }
  if (authority == Authority::ProviderCandidate) {
    if (kind.is<EventKind::AttentionRequested>()) return true;
    const auto* f = kind.get<EventKind::TurnFinished>();
    return f && (f->outcome.is_completed() || f->outcome.is_unknown());
  }
  return false;
}

}  // namespace detail

bool permits(const domain::CanonicalEvent& event) {
  // Only agents have definitions with a revision; the plain shell launcher
  // has no adapter and is refused below either way.
  const Agent* a = agent(event.provider_id);
  if (!a || !a->permits_kind) return false;
  if (integration_revision(a->id) != event.integration_revision) return false;
  if (event.authority == Authority::LocalObservation ||
      event.authority == Authority::TerminalAuxiliary ||
      event.kind.is<EventKind::AuxiliaryAttention>())
    return false;
  return a->permits_kind(*a, event.kind, event.authority);
}

}  // namespace tarv::providers
