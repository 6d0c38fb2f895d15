// Applying one canonical event to the runtime state of its launch: whether
// the event belongs here, whether it is a replay or too late, whether the
// provider session identity it carries can be relied on, and what it does to
// turns, waits, attention, read state, titles, sub-agents and held finishes.

#include <algorithm>

#include "list_bounds.hpp"
#include "tarv/domain/runtime_state.hpp"

namespace tarv::domain {

namespace {

using Tag = EventKind::Tag;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void raise_to(std::optional<std::int64_t>& field, std::int64_t at) {
  if (!field || *field < at) {
    field = at;
  }
}

bool is_provider(Authority authority) {
  return authority == Authority::ConfirmedProvider || authority == Authority::ProviderCandidate;
}

std::string_view source_of(const CanonicalEvent& event) {
  const auto* observed = event.kind.get<EventKind::SessionObserved>();
  return observed ? std::string_view(observed->source) : std::string_view();
}

// One call of `reduce`: the event, its provider's rules and the state it
// changes, with each step as a small method. A refusal comes back
// as the reduction to return; nothing means "go on".
class ReduceCall {
 public:
  ReduceCall(RuntimeState& state, const CanonicalEvent& event, IdentityRules rules)
      : s_(state), e_(event), rules_(rules), tag_(event.kind.tag()), occ_(event.occurred_at) {}

  Reduction run() {
    if (!e_.validate()) {
      return Reduction::Invalid;
    }
    if (e_.tarv_session_id != s_.session_id || e_.launch_id != s_.launch_id ||
        e_.provider_id != s_.provider_id) {
      return Reduction::Foreign;
    }
    if (contains(s_.processed, e_.event_id)) {
      return Reduction::Duplicate;
    }
    if (s_.terminated && tag_ != Tag::RuntimeEnded) {
      return Reduction::Stale;
    }
    if (is_provider(e_.authority)) {
      if (auto refused = check_identity()) {
        return *refused;
      }
    }
    if (auto refused = common()) {
      return *refused;
    }
    if (auto refused = by_kind()) {
      return *refused;
    }
    finish();
    return Reduction::Applied;
  }

 private:
  using Step = std::optional<Reduction>;

  // Identity: decides whether the provider session identity the event
  // carries may be relied on, adopting or recording it.
  Step check_identity() {
    raise_to(s_.hook_at, occ_);
    if (!e_.provider_session_id) {
      // A sub-agent's events carry no identity; they ride on the adopted one.
      if (e_.agent_id && s_.provider_session_id && s_.conflicts.empty()) {
        if (tag_ != Tag::RuntimeEnded && s_.identity_overflow) {
          return Reduction::Held;
        }
        return std::nullopt;
      }
      return tag_ == Tag::RuntimeEnded ? Step{} : Step{Reduction::Held};
    }
    const std::string& p = *e_.provider_session_id;
    const bool differs = !s_.provider_session_id || *s_.provider_session_id != p;
    const bool reopen = rules_.reopen_after_session_end && tag_ == Tag::TurnStarted &&
                        s_.session_end_at && *s_.session_end_at < occ_ &&
                        (!s_.consumed_end_at || *s_.consumed_end_at < *s_.session_end_at);
    const bool takeover = rules_.adopt_when_idle && tag_ == Tag::TurnStarted && !e_.agent_id &&
                          !RuntimeState::in_turn(s_.phase) && s_.phase != phases::waiting &&
                          s_.children.empty() && !s_.background_agents &&
                          !(s_.program && s_.program->children);
    if (!takeover && contains(s_.retired_identities, p)) {
      return Reduction::Stale;
    }
    if (differs) {
      if (rules_.startup_keeps_identity && tag_ == Tag::SessionObserved && s_.identity_at &&
          source_of(e_) == "startup") {
        return Reduction::Stale;
      }
      if (tag_ != Tag::SessionObserved && !reopen && !takeover) {
        return conflict(p);
      }
      if (s_.identity_at && occ_ < *s_.identity_at) {
        return Reduction::Stale;
      }
      if (s_.session_end_at && occ_ <= *s_.session_end_at) {
        return Reduction::Stale;
      }
      if (s_.identity_at && *s_.identity_at == occ_) {
        return conflict(p);  // two identities at one instant: neither wins
      }
      adopt(p, reopen);
    }
    const bool trouble = !s_.conflicts.empty() || s_.identity_overflow;
    if (tag_ == Tag::SessionObserved || reopen || takeover) {
      if (s_.identity_at && occ_ < *s_.identity_at) {
        return Reduction::Stale;
      }
      if (s_.identity_at && *s_.identity_at == occ_ && trouble) {
        return Reduction::Held;
      }
      s_.identity_at = occ_;
      s_.identity_event_id = e_.event_id;
      s_.conflicts.clear();
      s_.identity_overflow = false;
      return std::nullopt;
    }
    return trouble ? Step{Reduction::Held} : Step{};
  }

  Step conflict(const std::string& p) {
    if (contains(s_.conflicts, p)) {
      return Reduction::Held;
    }
    if (s_.conflicts.size() >= kMaxConflicts) {
      s_.identity_overflow = true;
      return Reduction::Held;
    }
    s_.conflicts.push_back(p);
    return Reduction::Held;
  }

  void adopt(const std::string& p, bool reopen) {
    if (reopen) {
      s_.consumed_end_at = occ_;
      s_.session_end_at.reset();
    }
    std::optional<std::string> previous = std::move(s_.provider_session_id);
    s_.provider_session_id = p;
    if (!previous) {
      return;
    }
    // Another agent session took over the launch: what the old one said
    // about turns, reading and titles no longer applies.
    std::erase(s_.retired_identities, p);
    s_.retired_identities.push_back(std::move(*previous));
    drop_oldest_beyond(s_.retired_identities, kMaxRetiredIdentities);
    s_.current_turn.reset();
    s_.attention.reset();
    s_.candidate_at.reset();
    s_.read_through.reset();
    s_.read_at.reset();
    s_.last_state_at.reset();
    s_.last_turn_at.reset();
    if (!(tag_ == Tag::SessionObserved && source_of(e_) == "fork")) {
      s_.provider_title.reset();
      s_.provider_title_order.reset();
      s_.first_request_title_order.reset();
      s_.first_request_title.reset();
      s_.terminal_title.reset();
    }
    s_.children.clear();
    s_.open_tools.clear();
    s_.background_agents = false;
    s_.drop_held_finish();
    s_.phase = phases::idle;
  }

  Step common() {
    if (tag_ != Tag::SessionObserved && s_.last_state_at && occ_ < *s_.last_state_at) {
      return Reduction::Stale;
    }
    if (e_.background_agents) {
      s_.background_agents = *e_.background_agents;
    }
    // A turn the program opened without a provider turn id takes the first
    // one the main agent reports for it.
    if (e_.authority != Authority::LocalObservation && s_.report_turn && !e_.agent_id &&
        (RuntimeState::in_turn(s_.phase) || s_.phase == phases::waiting) && e_.provider_turn_id &&
        s_.current_turn && !s_.current_turn->provider_turn_id) {
      s_.current_turn->provider_turn_id = e_.provider_turn_id;
      s_.report_turn = false;
    }
    foreign_ = e_.provider_turn_id && (!s_.current_turn || !s_.current_turn->provider_turn_id ||
                                       *s_.current_turn->provider_turn_id != *e_.provider_turn_id);
    return std::nullopt;
  }

  bool turn_read() const {
    return s_.current_turn && s_.read_through && *s_.current_turn == *s_.read_through;
  }

  bool main_agent_path() const { return !e_.agent_id && !rules_.program_reports_turns; }

  Step by_kind() {
    switch (tag_) {
      case Tag::ActivityObserved: return main_agent_path() ? activity() : sub_agent_activity();
      case Tag::AttentionRequested:
        return attention_requested(e_.kind.get<EventKind::AttentionRequested>()->reason);
      case Tag::TurnFinished: return turn_finished(e_.kind.get<EventKind::TurnFinished>()->outcome);
      case Tag::TurnStarted: turn_started(); return std::nullopt;
      case Tag::RuntimeEnded: return runtime_ended(e_.kind.get<EventKind::RuntimeEnded>()->reason);
      case Tag::SessionObserved: session_observed(source_of(e_)); return std::nullopt;
      case Tag::SessionMetadataObserved: return std::nullopt;
      case Tag::AuxiliaryAttention:
        // The terminal's own signals never reach the runtime state. They
        // come this far so that an old one, or one after the runtime ended,
        // is refused as stale like any other late event; the store rolls
        // back whatever the common steps changed for an invalid one.
        return Reduction::Invalid;
    }
    return Reduction::Invalid;
  }

  Step activity() {
    const std::optional<ToolRef>& tool = e_.tool;
    const bool closes_tools =
        tool && (tool->stage == ToolStage::End || tool->stage == ToolStage::Batch);
    if (s_.candidate_at && occ_ <= *s_.candidate_at) {
      return Reduction::Stale;
    }
    if (s_.phase == phases::ended && !foreign_ && closes_tools) {
      return Reduction::Stale;  // a late tool end of the finished turn
    }
    const bool was_read = turn_read();
    if (!s_.current_turn || foreign_ || s_.current_turn->launch_id != s_.launch_id ||
        s_.candidate_at) {
      s_.new_turn(e_.provider_turn_id, phases::running);
    } else if (s_.phase == phases::ended) {
      return Reduction::Stale;
    }
    if (tool) {
      s_.track_tool(*tool, std::nullopt);
      if (tool->stage == ToolStage::Start && e_.context) {
        s_.running_tool = e_.context;
      }
    }
    // Closing a tool call does not show that the agent went on past its
    // finish; anything else does.
    if (!closes_tools) {
      s_.drop_held_finish();
    }
    if (s_.session_end_at) {
      s_.consumed_end_at = occ_;
    }
    s_.session_end_at.reset();
    s_.outcome.reset();
    s_.candidate_at.reset();
    if (s_.waits.empty()) {
      s_.phase = phases::running;
      s_.attention.reset();
    } else {
      s_.settle_waits(tool, std::nullopt);
      if (s_.waits.empty()) {
        s_.leave_wait();
      } else {
        s_.phase = phases::waiting;
        s_.project_wait();
      }
    }
    if (was_read && s_.phase != phases::waiting) {
      const bool both_absent = !s_.read_through && !s_.current_turn;
      const bool still_equal =
          s_.read_through && s_.current_turn && *s_.read_through == *s_.current_turn;
      if (both_absent || still_equal) {
        s_.reopen();  // new work after the user read the turn is unread again
      }
    }
    return std::nullopt;
  }

  Step sub_agent_activity() {
    const std::optional<ToolRef>& tool = e_.tool;
    if (e_.agent_id && !rules_.program_reports_turns) {
      s_.note_child(*e_.agent_id, tool, occ_);
      if (!e_.background_agents.has_value() && tool && tool->stage == ToolStage::Step &&
          s_.children.empty()) {
        s_.background_agents = false;
      }
    }
    if (tool) {
      s_.track_tool(*tool, e_.agent_id);
    }
    if (s_.phase == phases::waiting) {
      s_.settle_waits(tool, e_.agent_id);
      if (s_.waits.empty()) {
        s_.leave_wait();
      } else {
        s_.project_wait();
      }
    }
    return std::nullopt;
  }

  Step attention_requested(const AttentionReason& reason) {
    if (reason.kind() == AttentionReason::Kind::Idle && s_.phase == phases::ended) {
      return Reduction::Stale;
    }
    if (s_.answered_at && occ_ <= *s_.answered_at) {
      return Reduction::Stale;  // the user already answered what was asked up to then
    }
    const bool read = s_.read_now(occ_);
    const bool candidate_before = s_.candidate_at && *s_.candidate_at < occ_;
    bool reopens_ended = false;
    if (main_agent_path()) {
      if (!s_.current_turn || foreign_ || (s_.phase == phases::ended && read) || candidate_before) {
        s_.new_turn(e_.provider_turn_id, phases::running);
      } else {
        if (read) {
          s_.reopen();
        }
        if (s_.phase == phases::ended) {
          return Reduction::Stale;
        }
      }
    } else {
      // A sub-agent may still ask after the main agent finished its turn.
      reopens_ended = !s_.current_turn || s_.phase == phases::ended;
      if (reopens_ended || foreign_ || candidate_before) {
        s_.new_turn(e_.provider_turn_id, phases::running);
      } else if (read) {
        s_.reopen();
      }
    }
    if (e_.tool) {
      s_.track_tool(*e_.tool, e_.agent_id);
    }
    if (e_.agent_id && !rules_.program_reports_turns) {
      s_.note_child(*e_.agent_id, e_.tool, occ_);
    }
    s_.record_attention(e_, reopens_ended);
    return std::nullopt;
  }

  Step turn_finished(const Outcome& ended_with) {
    const bool read = turn_read();
    const bool nothing_known = !s_.read_through && !s_.current_turn;
    const bool late = e_.authority == Authority::ConfirmedProvider &&
                      (s_.candidate_at || read || nothing_known) &&
                      (!s_.read_at || *s_.read_at < occ_);
    if (s_.phase == phases::ended && !late && (read || nothing_known)) {
      return Reduction::Stale;
    }
    if (!s_.current_turn || foreign_ || (late && read)) {
      s_.new_turn(e_.provider_turn_id, phases::running);
    }
    if (s_.phase == phases::ended && s_.outcome) {
      // A turn already ended: only a report that says more may replace how.
      bool go_on = true;
      if (s_.outcome->is_cancelled()) {
        go_on = (s_.attention && s_.attention->authority == Authority::LocalObservation &&
                 e_.authority == Authority::ConfirmedProvider && !foreign_) ||
                ended_with.is_failed();
      } else if (s_.outcome->is_failed()) {
        go_on = ended_with.is_failed();
      }
      if (!go_on) {
        return Reduction::Stale;
      }
    }
    s_.drop_held_finish();
    if (e_.background_agents == false && !e_.agent_id) {
      s_.children.clear();
    }
    if ((ended_with.is_completed() || ended_with.is_unknown()) &&
        s_.hold_finish(e_, rules_.finish_grace)) {
      return std::nullopt;
    }
    s_.end_turn(e_, ended_with);
    return std::nullopt;
  }

  void turn_started() {
    if (e_.authority == Authority::LocalObservation) {
      // The user's own submission, observed locally: it answers what waits.
      s_.answer(occ_, false);
      return;
    }
    raise_to(s_.last_turn_at, occ_);
    if (s_.phase == phases::running && !foreign_ && !s_.held) {
      return;
    }
    s_.new_turn(e_.provider_turn_id, phases::provider_boundary);
  }

  Step runtime_ended(const RuntimeEnd& reason) {
    // A stale report changes nothing: the finish it would drop stands.
    const bool session_ended = reason.is_provider_session_ended();
    if (session_ended && s_.consumed_end_at && occ_ <= *s_.consumed_end_at) {
      return Reduction::Stale;
    }
    if (s_.held) {
      s_.drop_held_finish();
      s_.outcome = Outcome::unknown();
    }
    s_.background_agents = false;
    if (session_ended) {
      s_.session_end_at = occ_;
    } else {
      s_.terminated = true;
    }
    s_.phase = phases::ended;
    s_.children.clear();
    s_.cancel_intent.reset();
    s_.clear_waits();
    s_.open_tools.clear();
    return std::nullopt;
  }

  void session_observed(std::string_view source) {
    s_.session_end_at.reset();
    const bool afresh = source == "new" || source == "clear";
    if (afresh || source == "startup") {
      s_.children.clear();
      s_.background_agents = false;
      s_.drop_held_finish();
    }
    if (!s_.current_turn || afresh) {
      s_.phase = phases::idle;
      s_.current_turn.reset();
      s_.attention.reset();
      s_.candidate_at.reset();
      s_.outcome.reset();
      s_.clear_waits();
      s_.open_tools.clear();
      if (afresh) {
        s_.last_turn_at.reset();
      }
    }
  }

  // Titles, bookkeeping and the held finish, for every event folded in.
  void finish() {
    if (e_.session_metadata) {
      apply_titles(*e_.session_metadata);
    }
    if (is_provider(e_.authority)) {
      raise_to(s_.applied_hook_at, occ_);
      if (tag_ == Tag::TurnStarted || tag_ == Tag::ActivityObserved ||
          tag_ == Tag::AttentionRequested || tag_ == Tag::TurnFinished ||
          tag_ == Tag::RuntimeEnded) {
        s_.last_state_at = occ_;
      }
    }
    s_.processed.push_back(e_.event_id);
    drop_oldest_beyond(s_.processed, kMaxProcessed);
    s_.release_held_on_event(occ_);
  }

  // The provider title follows the latest report, the first request title
  // keeps the earliest candidate, whatever order the events arrive in.
  void apply_titles(const MetadataPatch& patch) {
    TitleOrder order{occ_, e_.event_id};
    if (patch.provider_session_title &&
        (!s_.provider_title_order || *s_.provider_title_order < order)) {
      const std::string* value = patch.provider_session_title->set_value();
      s_.provider_title = value ? std::optional<std::string>(*value) : std::nullopt;
      s_.provider_title_order = order;
    }
    if (patch.first_request_title_candidate &&
        (!s_.first_request_title_order || order < *s_.first_request_title_order)) {
      s_.first_request_title = patch.first_request_title_candidate;
      s_.first_request_title_order = std::move(order);
    }
  }

  RuntimeState& s_;
  const CanonicalEvent& e_;
  const IdentityRules rules_;
  const Tag tag_;
  const std::int64_t occ_;
  bool foreign_ = false;
};

}  // namespace

Reduction RuntimeState::reduce(const CanonicalEvent& event, IdentityRules rules) {
  return ReduceCall(*this, event, rules).run();
}

}  // namespace tarv::domain
