// Hook mapping of the agents whose payloads follow schemas of their own:
// codebuddy, kimi-code, pi and antigravity.

#include <algorithm>
#include <cmath>

#include "agents/claude_family.hpp"
#include "tarv/domain/safe_identifier.hpp"
#include "tarv/domain/tool_fingerprint.hpp"
#include "tarv/providers/emitter_support.hpp"
#include "tarv/providers/payload.hpp"

namespace tarv::providers::detail {

namespace {

using domain::AttentionReason;
using domain::Authority;
using domain::EventKind;
using domain::Outcome;
using domain::ToolRef;
using domain::ToolStage;

MapAnswer kind(EventKind k) { return std::optional<EventKind>{std::move(k)}; }
// A successful answer that reports nothing, as opposed to a failure, which rejects the hook.
MapAnswer no_event() { return std::optional<EventKind>{}; }

// Gives a tool call a second handle next to the provider's id, derived from its name and input.
// Without a name there is no fingerprint; without an input a default JSON value takes its place.
std::optional<std::string> fingerprint_of(const json::Object& p) {
  auto name = text(p, "tool_name");
  if (!name) return std::nullopt;
  const json::Value* input = p.find("tool_input");
  return domain::tool_fingerprint(*name, sorted_json(input ? *input : json::Value{}));
}

// Only the JSON boolean true counts; the string "true" or the number 1 does not.
bool is_true(const json::Object& p, std::string_view key) {
  const json::Value* v = p.find(key);
  return v && v->is_bool() && v->as_bool();
}

// Derives the id from the server and the elicitation id, so a request and its later result, which
// carry the same two values, get the same ref id.
std::optional<ToolRef> elicitation_tool(const json::Object& p, ToolStage stage) {
  auto server = text(p, "mcp_server_name");
  if (!server) return std::nullopt;
  return ToolRef{"e:" + domain::tool_fingerprint(*server, text(p, "elicitation_id").value_or("")),
                 std::nullopt,
                 stage,
                 {}};
}

// ---- codebuddy ----

MapAnswer codebuddy_map(Hook& h) {
  // The main steps are to work out a tool id and fingerprint once, then let each event choose its
  // stage. A Stop is also where the authority may be lowered to a candidate.
  static constexpr std::string_view sources[] = {"startup", "resume", "clear"};
  const json::Object& p = *h.payload;
  const std::string& e = h.event_name;
  // tool_use_id takes precedence. If it is there but not a safe identifier, the id stays empty and
  // call_id is not tried.
  std::optional<std::string> id;
  if (auto t = text(p, "tool_use_id"))
    id = domain::safe_identifier(*t, 256) ? t : std::nullopt;
  else if (auto c = text(p, "call_id"))
    id = domain::safe_identifier(*c, 256) ? c : std::nullopt;
  const auto print = fingerprint_of(p);
  // A ref with neither id nor fingerprint could not be matched to anything, so none is made.
  auto either = [&](ToolStage s) -> std::optional<ToolRef> {
    if (!id && !print) return std::nullopt;
    return ToolRef{id, print, s, {}};
  };
  // Tells whether the tool asks the user something. An error from reading tool_name is passed on
  // instead of being taken for "no".
  auto question = [&]() -> Result<bool> {
    auto name = h.string("tool_name");
    if (!name) return std::unexpected(name.error());
    return *name && question_tool(**name);
  };
  // Drops any ref set earlier, so events that name no tool below, such as Stop, leave without one.
  h.tool.reset();
  if (e == "Stop") {
    auto reason = h.string("stop_reason");
    if (!reason) return std::unexpected(reason.error());
    const std::string r = reason->value_or("");
    if (r == "failed") return kind(EventKind::turn_finished(Outcome::failed("stop-failed")));
    if (r == "cancelled" || r == "interrupted")
      return kind(EventKind::turn_finished(Outcome::cancelled()));
    // Failed and cancelled stops have already returned with their authority unchanged. What
    // remains is marked as a candidate: "completed" gives a completed outcome, and a missing or
    // unfamiliar reason gives unknown.
    h.authority = Authority::ProviderCandidate;
    return kind(
        EventKind::turn_finished(r == "completed" ? Outcome::completed() : Outcome::unknown()));
  }
  if (e == "PreToolUse" || e == "PermissionRequest") {
    // Both events need to know whether this is a question. Before a tool runs, a question asks for
    // attention and other tools are mere activity; a permission request asks for attention either
    // way and differs only in the reason.
    auto q = question();
    if (!q) return std::unexpected(q.error());
    if (e == "PreToolUse") {
      h.tool = either(ToolStage::Start);
      return kind(*q ? EventKind::attention_requested(AttentionReason::elicitation())
                     : EventKind::activity_observed());
    }
    // Built directly instead of through either(), so a permission request carries a ref even when
    // id and fingerprint are both empty.
    h.tool = ToolRef{id, print, ToolStage::Request, {}};
    h.authority = Authority::ProviderCandidate;
    return kind(EventKind::attention_requested(*q ? AttentionReason::elicitation()
                                                  : AttentionReason::permission()));
  }
  if (e == "SessionEnd")
    return kind(EventKind::runtime_ended(domain::RuntimeEnd::provider_session_ended()));
  if (e == "PostToolUse" || e == "PermissionDenied" || e == "PostToolUseFailure") {
    // Success, failure and denial all close the call, with the same id or fingerprint that the
    // start or request carried.
    h.tool = either(ToolStage::End);
    return kind(EventKind::activity_observed());
  }
  if (e == "Elicitation") {
    h.tool = elicitation_tool(p, ToolStage::Request);
    h.authority = Authority::ProviderCandidate;
    return kind(EventKind::attention_requested(AttentionReason::elicitation()));
  }
  if (e == "ElicitationResult") {
    h.tool = elicitation_tool(p, ToolStage::End);
    return kind(EventKind::activity_observed());
  }
  if (e == "StopFailure") return kind(EventKind::turn_finished(Outcome::failed("stop-failure")));
  if (e == "SessionStart") return session_start(h, sources, {});
  if (e == "SubagentStop" || e == "SubagentStart") {
    // Without a subagent scope there is nothing to attribute the event to, so it is dropped. The
    // end of a subagent is a Step, not an End, and the refs have no id since no single tool call
    // is meant.
    if (!h.scope) return no_event();
    h.tool = ToolRef{
        std::nullopt, std::nullopt, e == "SubagentStop" ? ToolStage::Step : ToolStage::Start, {}};
    return kind(EventKind::activity_observed());
  }
  if (e == "UserPromptSubmit") {
    // A continuation starts a turn but bypasses prompt_submitted, because its text is not treated
    // as a new prompt.
    if (is_true(p, "is_internal_continuation")) return kind(EventKind::turn_started());
    return prompt_submitted(h);
  }
  return no_event();
}

Result<Scope> codebuddy_scope(const json::Object& p, const std::optional<std::string>&) {
  // The order of tests decides. Missing, null and blank ids mean the main agent, and so does an id
  // equal to session_id. A value that is not a string, or an unsafe one, fails instead of being
  // filed under main.
  const json::Value* id = p.find("agent_id");
  if (!id || id->is_null()) return Scope::main();
  const auto* s = id->if_string();
  if (!s) return fail("invalid_agent_scope");
  if (!non_blank(*s)) return Scope::main();
  if (auto session = text(p, "session_id"); session && *session == *s) return Scope::main();
  // Must come before the identifier test, which could otherwise report such an id as an ordinary
  // subagent. With session_id "s1", the agent id "s1" is main, "hook-agent-7" is skipped and "a7"
  // is a subagent.
  if (s->size() > 10 && s->starts_with("hook-agent-")) return Scope::skip();
  if (domain::safe_identifier(*s, 256)) return Scope::subagent(*s);
  return fail("invalid_agent_scope");
}

// Picks the text to show with an event. It takes the kind that codebuddy_map chose, so the split
// between question and tool call is not decided a second time here.
std::optional<std::string> codebuddy_context(const Hook& h, const EventKind& k) {
  const json::Object& p = *h.payload;
  const std::string& e = h.event_name;
  // Gives question() a value to work on when the payload has no tool_input.
  const json::Value null_value;
  const json::Value* input = p.find("tool_input");
  if (e == "Stop") {
    const auto* f = k.get<EventKind::TurnFinished>();
    // A cancelled turn shows no message; completed, failed and unknown ones do.
    if (f && !f->outcome.is_cancelled()) return text(p, "last_assistant_message");
    return std::nullopt;
  }
  if (e == "PreToolUse" && k.is<EventKind::ActivityObserved>()) return tool_request(p);
  if (e == "PreToolUse" && k == EventKind::attention_requested(AttentionReason::elicitation()))
    return question(input ? *input : null_value);
  if (e == "Elicitation") return text(p, "message");
  if (e == "StopFailure") {
    // The first key with text wins, so the assistant's own words come before the error fields.
    for (std::string_view key : {"last_assistant_message", "error_details", "error"})
      if (auto t = text(p, key)) return t;
    return std::nullopt;
  }
  if (e == "PermissionRequest") {
    if (k == EventKind::attention_requested(AttentionReason::elicitation()))
      return question(input ? *input : null_value);
    return tool_request(p);
  }
  return std::nullopt;
}

// ---- kimi-code ----

Result<std::optional<std::string>> kimi_tool_id(const Hook& h) {
  // A missing, null or unsafe id is merely no id, and the caller can fall back on the fingerprint.
  // A value of another type fails the hook as malformed.
  const json::Value* v = h.payload->find("tool_call_id");
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (const auto* s = v->if_string())
    return domain::safe_identifier(*s, 256) ? std::optional<std::string>{*s}
                                            : std::optional<std::string>{};
  return fail("malformed_provider_field:tool_call_id");
}

// Emits no turn events at all: a submitted prompt only updates session metadata, and the
// permission hooks give attention and activity.
MapAnswer kimi_map(Hook& h) {
  static constexpr std::string_view sources[] = {"startup", "resume"};
  const std::string& e = h.event_name;
  if (e == "SessionStart") return session_start(h, sources, {});
  if (e == "UserPromptSubmit") {
    const json::Value* prompt = h.payload->find("prompt");
    if (prompt && !prompt->is_null()) {
      // The prompt may be a plain string or a list of parts. Only text parts are kept, joined by
      // single spaces: text "fix", an image part, then text "tests" gives "fix tests". A list
      // without text parts still yields an empty string, and any other type is malformed.
      std::optional<std::string> joined;
      if (prompt->is_string()) {
        joined = prompt->as_string();
      } else if (prompt->is_array()) {
        std::string all;
        for (const auto& part : prompt->as_array()) {
          const json::Value* type = part.find("type");
          const json::Value* t = part.find("text");
          if (type && type->is_string() && type->as_string() == "text" && t && t->is_string())
            all += (all.empty() ? "" : " ") + t->as_string();
        }
        joined = all;
      } else {
        return fail("malformed_prompt");
      }
      // Reached only when a prompt is present, so a hook without one does not touch the title.
      prompt_title(h, joined);
    }
    return kind(EventKind::session_metadata_observed());
  }
  if (e == "PermissionRequest" || e == "PermissionResult") {
    auto id = kimi_tool_id(h);
    if (!id) return std::unexpected(id.error());
    const auto print = fingerprint_of(*h.payload);
    if (e == "PermissionRequest") {
      h.tool = ToolRef{*id, print, ToolStage::Request, {}};
      h.authority = Authority::ProviderCandidate;
      return kind(EventKind::attention_requested(AttentionReason::permission()));
    }
    // A result that can be matched to no request is dropped. The request above is reported even
    // without id or fingerprint, since the user still has to answer it.
    if (!*id && !print) return no_event();
    h.tool = ToolRef{*id, print, ToolStage::End, {}};
    return kind(EventKind::activity_observed());
  }
  return no_event();
}

// Here the main agent is named by the literal id "main" or by no id at all. Unlike codebuddy_scope
// there is no skipping, and whatever is neither a safe string nor null fails.
Result<Scope> kimi_scope(const json::Object& p, const std::optional<std::string>&) {
  const json::Value* id = p.find("agent_id");
  if (!id || id->is_null()) return Scope::main();
  if (const auto* s = id->if_string()) {
    if (*s == "main") return Scope::main();
    if (domain::safe_identifier(*s, 256)) return Scope::subagent(*s);
  }
  return fail("invalid_agent_scope");
}

// Accepts numeric ids as well as strings and turns them into decimal text, so 42 and "42" are the
// same identity.
Result<std::optional<std::string>> kimi_identity(const json::Value* v) {
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (const auto* s = v->if_string()) return std::optional<std::string>{*s};
  if (v->kind() == json::Kind::I64) return std::optional<std::string>{std::to_string(v->as_i64())};
  // Unsigned values are accepted only up to the signed 64-bit maximum. Larger ones fail, as do
  // fractions, booleans and containers.
  if (v->kind() == json::Kind::U64 && v->as_u64() <= static_cast<std::uint64_t>(INT64_MAX))
    return std::optional<std::string>{std::to_string(v->as_u64())};
  return fail("invalid_provider_identity");
}

// Ignores the payload, so this agent's hooks never carry a turn id.
Result<std::optional<std::string>> no_turn(const json::Object&) {
  return std::optional<std::string>{};
}

std::optional<std::string> kimi_context(const Hook& h, const EventKind&) {
  if (h.event_name == "PermissionRequest") return tool_request(*h.payload);
  return std::nullopt;
}

// ---- pi ----

MapAnswer pi_map(Hook& h) {
  // Several branches clear h.tool or h.turn before answering, so that a session-level event is not
  // tied to a call or turn it does not belong to.
  static constexpr std::string_view sources[] = {"startup", "resume", "new", "fork"};
  const json::Object& p = *h.payload;
  const std::string& e = h.event_name;
  if (e == "PreToolUse" || e == "PostToolUse") {
    const json::Value* v = p.find("tool_use_id");
    h.tool.reset();
    // The event counts as activity whatever the id is like. A missing, null or unsafe id only
    // leaves it without a ref, while a non-string id fails the hook.
    if (v && !v->is_null()) {
      if (!v->is_string()) return fail("malformed_provider_field:tool_use_id");
      if (domain::safe_identifier(v->as_string(), 256))
        h.tool = ToolRef{v->as_string(),
                         std::nullopt,
                         e == "PreToolUse" ? ToolStage::Start : ToolStage::End,
                         {}};
    }
    return kind(EventKind::activity_observed());
  }
  if (e == "AgentStart") return kind(EventKind::activity_observed());
  if (e == "SessionStart")
    return session_start(h, sources, {SessionTitle::Rule::always, "session_name"});
  if (e == "AgentSettled") {
    // The flags outrank stop_reason: a payload with aborted true and stop_reason "stop" is
    // cancelled, not completed. An absent or unfamiliar reason ends the turn as unknown.
    if (is_true(p, "aborted")) return kind(EventKind::turn_finished(Outcome::cancelled()));
    if (is_true(p, "compaction_failed"))
      return kind(EventKind::turn_finished(Outcome::failed("compaction-failed")));
    auto reason = h.string("stop_reason");
    if (!reason) return std::unexpected(reason.error());
    const std::string r = reason->value_or("");
    if (r == "stop") return kind(EventKind::turn_finished(Outcome::completed()));
    if (r == "aborted") return kind(EventKind::turn_finished(Outcome::cancelled()));
    if (r == "error") return kind(EventKind::turn_finished(Outcome::failed("provider-error")));
    return kind(EventKind::turn_finished(Outcome::unknown()));
  }
  if (e == "UIPromptStart" || e == "UIPromptEnd") {
    auto prompt_kind = h.string("prompt_kind");
    if (!prompt_kind) return std::unexpected(prompt_kind.error());
    static constexpr std::string_view kinds[] = {"input", "confirm", "select", "editor", "custom"};
    // A prompt counts only while the agent is processing, with a listed kind and an observation
    // time in the payload. The same test guards start and end, so an end is not reported where its
    // start would have been ignored for the same fields.
    const bool holds =
        is_true(p, "agent_processing") && *prompt_kind &&
        std::ranges::find(kinds, std::string_view(**prompt_kind)) != std::end(kinds) &&
        p.contains("observed_at_ms");
    if (!holds) return no_event();
    if (e == "UIPromptEnd") return kind(EventKind::activity_observed());
    // A yes-or-no confirmation is treated as a permission request; the other kinds ask for input.
    return kind(EventKind::attention_requested(**prompt_kind == "confirm"
                                                   ? AttentionReason::permission()
                                                   : AttentionReason::elicitation()));
  }
  if (e == "SessionShutdown") {
    auto reason = h.string("reason");
    if (!reason) return std::unexpected(reason.error());
    // Only "quit" ends the runtime. Another reason, or none, produces no event and leaves the turn
    // as it was.
    if (*reason != std::optional<std::string>("quit")) return no_event();
    h.turn.reset();
    return kind(EventKind::runtime_ended(domain::RuntimeEnd::provider_session_ended()));
  }
  if (e == "UserPromptSubmit") return prompt_submitted(h);
  if (e == "SessionInfoChanged") {
    h.turn.reset();
    auto name = h.string("session_name");
    if (!name) return std::unexpected(name.error());
    // The patch is checked before it is stored, so a name that title_patch refuses fails the hook
    // and leaves h.metadata unchanged.
    auto patch = title_patch(name->value_or(""));
    if (!patch) return std::unexpected(patch.error());
    h.metadata = std::move(*patch);
    return kind(EventKind::session_metadata_observed());
  }
  return no_event();
}

Result<Scope> main_only(const json::Object&, const std::optional<std::string>&) {
  return Scope::main();
}

// Chooses the text by event and by the kind pi_map returned.
std::optional<std::string> pi_context(const Hook& h, const EventKind& k) {
  const json::Object& p = *h.payload;
  if (h.event_name == "PreToolUse" && k.is<EventKind::ActivityObserved>())
    return text(p, "tool_name");
  if (h.event_name == "AgentSettled") {
    const auto* f = k.get<EventKind::TurnFinished>();
    // A failed turn prefers the error message and falls back to the last assistant message. Unlike
    // codebuddy_context, a cancelled turn also shows that message.
    if (f && f->outcome.is_failed()) {
      if (auto t = text(p, "error_message")) return t;
    }
    if (f) return text(p, "last_assistant_message");
  }
  if (h.event_name == "UIPromptStart" && k.is<EventKind::AttentionRequested>())
    return text(p, "prompt_title");
  return std::nullopt;
}

// Both times are in milliseconds. Without an observation time the hook's own time is used; a value
// that is present but unusable fails instead of being replaced.
Result<std::int64_t> pi_occurred_at(const json::Object& p, std::int64_t now) {
  const json::Value* v = p.find("observed_at_ms");
  if (!v) return now;
  if (!v->is_number()) return fail("invalid_observation_timestamp");
  const double d = v->number_as_f64();
  // Allows one second ahead of now for clock differences: with now at 5000, 6000 passes and 6001
  // fails. Testing for finite values and the range first keeps the rounding below from
  // overflowing.
  if (!std::isfinite(d) || d < 0 || d > static_cast<double>(now) + 1000)
    return fail("invalid_observation_timestamp");
  return static_cast<std::int64_t>(std::llround(d));
}

// ---- antigravity ----

bool launches_subagent(const json::Value* call) {
  // Recognises calls that set another agent to work. Two tool names always do; "swarm" does so
  // only with the action "model" or "add".
  if (!call) return false;
  auto name = text(*call, "name");
  if (!name) return false;
  if (*name == "send_message" || *name == "invoke_subagent") return true;
  if (*name != "swarm") return false;
  const json::Value* args = call->find("args");
  const json::Value* action = args ? args->find("action") : nullptr;
  return action && action->is_string() &&
         (action->as_string() == "model" || action->as_string() == "add");
}

std::optional<ToolRef> antigravity_tool(const Hook& h, const json::Value* call) {
  if (!call) return std::nullopt;
  const auto name = text(*call, "name");
  // A daemon command gets no ref when it starts, so no Start stage is recorded for a process meant
  // to keep running. Its PostToolUse is not covered by this test and still gets an End ref if the
  // id is usable.
  if (h.event_name == "PreToolUse" && name && (*name == "schedule" || *name == "run_command")) {
    const json::Value* args = call->find("args");
    const json::Value* daemon = args ? args->find("IsDaemon") : nullptr;
    if (daemon && daemon->is_bool() && daemon->as_bool()) return std::nullopt;
  }
  auto id = text(*call, "id");
  if (!id || !domain::safe_identifier(*id, 256)) return std::nullopt;
  return ToolRef{
      *id, std::nullopt, h.event_name == "PreToolUse" ? ToolStage::Start : ToolStage::End, {}};
}

MapAnswer antigravity_map(Hook& h) {
  const json::Object& p = *h.payload;
  const std::string& e = h.event_name;
  // No event of this agent keeps a turn id, whatever was filled in before.
  h.turn.reset();
  const json::Value* call = p.find("toolCall");
  const auto name = call ? text(*call, "name") : std::nullopt;
  // Hooks from a subagent are handled apart, so its Stop is a Step of activity and does not finish
  // the main turn or change background_agents.
  if (h.scope) {
    if (e == "Stop" || e == "PreInvocation") {
      h.tool =
          ToolRef{std::nullopt, std::nullopt, e == "Stop" ? ToolStage::Step : ToolStage::Start, {}};
      return kind(EventKind::activity_observed());
    }
    if (e == "PreToolUse" || e == "PostToolUse") {
      // A missing name differs from both strings and leaves here too, which is why name can be
      // dereferenced below. Ordinary tool calls of subagents are not reported.
      if (name != std::optional<std::string>("ask_permission") &&
          name != std::optional<std::string>("ask_question"))
        return no_event();
      h.tool = antigravity_tool(h, call);
      if (e == "PostToolUse") return kind(EventKind::activity_observed());
      return kind(EventKind::attention_requested(*name == "ask_permission"
                                                     ? AttentionReason::permission()
                                                     : AttentionReason::elicitation()));
    }
    return no_event();
  }
  if (e == "Stop") {
    // Cancellation is tested before the error, so a cancelled run that also carries an error text
    // counts as cancelled. Both clear the background flag.
    const auto termination = text(p, "terminationReason");
    if (termination && *termination == "USER_CANCELED") {
      h.background_agents = false;
      return kind(EventKind::turn_finished(Outcome::cancelled()));
    }
    if (text(p, "error")) {
      h.background_agents = false;
      return kind(EventKind::turn_finished(Outcome::failed("provider-error")));
    }
    const json::Value* idle = p.find("fullyIdle");
    // Only an explicit fullyIdle of false leaves the flag as it was. True, a missing field or a
    // value of another type clears it, and the turn is completed in each case.
    if (!(idle && idle->is_bool() && !idle->as_bool())) h.background_agents = false;
    return kind(EventKind::turn_finished(Outcome::completed()));
  }
  if (e == "PreToolUse" || e == "PostToolUse") {
    h.tool = antigravity_tool(h, call);
    if (e == "PostToolUse") {
      // Set after the call, not before it, so a launch that reported an error does not count as
      // background work.
      if (!text(p, "error") && launches_subagent(call)) h.background_agents = true;
      return kind(EventKind::activity_observed());
    }
    if (name == std::optional<std::string>("ask_permission"))
      return kind(EventKind::attention_requested(AttentionReason::permission()));
    if (name == std::optional<std::string>("ask_question"))
      return kind(EventKind::attention_requested(AttentionReason::elicitation()));
    return kind(EventKind::activity_observed());
  }
  if (e == "SessionStart") {
    if (!h.identity) return fail("missing_provider_identity");
    return kind(EventKind::session_observed("startup"));
  }
  if (e == "PreInvocation") {
    const json::Value* n = p.find("invocationNum");
    const bool integer = n && (n->kind() == json::Kind::U64);
    if (!integer) return fail("malformed_invocation");
    // Invocation 0 opens the turn and supplies the title from the user's input; 1, 2 and so on are
    // activity within it. A missing number, or one that is not an unsigned integer, is malformed.
    if (n->as_u64() == 0) {
      prompt_title(h, text(p, "lastUserInput"));
      return kind(EventKind::turn_started());
    }
    return kind(EventKind::activity_observed());
  }
  if (e == "PostInvocation") return kind(EventKind::activity_observed());
  return no_event();
}

// User input is taken as proof of the main agent before the conversation id is even looked at. A
// hook without a conversation id is main as well.
Result<Scope> antigravity_scope(const json::Object& p, const std::optional<std::string>& hint) {
  if (text(p, "lastUserInput")) return Scope::main();
  auto conversation = text(p, "conversationId");
  if (!conversation) return Scope::main();
  if (!domain::safe_identifier(*conversation, 256)) return fail("invalid_agent_scope");
  // With hint "A", conversation "A" is main and "B" is a subagent. Without a hint there is nothing
  // to compare with, so only SessionStart is taken as main and other events are put down to a
  // subagent.
  if (hint) return *hint == *conversation ? Scope::main() : Scope::subagent(*conversation);
  auto name = providers::string(p, "hook_event_name");
  if (!name) return std::unexpected(name.error());
  if (*name == std::optional<std::string>("SessionStart")) return Scope::main();
  return Scope::subagent(*conversation);
}

std::optional<std::string> antigravity_context(const Hook& h, const EventKind& k) {
  // Only plain tool activity is labelled, with the tool's name; permission requests and questions
  // get no text from here.
  if (h.event_name == "PreToolUse" && k.is<EventKind::ActivityObserved>()) {
    const json::Value* call = h.payload->find("toolCall");
    return call ? text(*call, "name") : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Plugs the functions above into the agent with the matching id and leaves other agents untouched.
// A hook that a branch does not assign, such as identity or occurred_at for codebuddy, keeps the
// value the Agent came with.
void install_own_schemas(Agent& a) {
  if (a.id == "codebuddy") {
    a.map = codebuddy_map;
    a.scope_with_identity = codebuddy_scope;
    a.context = codebuddy_context;
  } else if (a.id == "kimi-code") {
    a.map = kimi_map;
    a.scope_with_identity = kimi_scope;
    a.identity = kimi_identity;
    a.turn = no_turn;
    a.context = kimi_context;
  } else if (a.id == "pi") {
    a.map = pi_map;
    a.scope_with_identity = main_only;
    a.context = pi_context;
    a.occurred_at = pi_occurred_at;
  } else if (a.id == "antigravity") {
    a.map = antigravity_map;
    a.scope_with_identity = antigravity_scope;
    a.context = antigravity_context;
  }
}

}  // namespace tarv::providers::detail
