/*
 * Translates hook payloads into domain event kinds and, for the same events, extracts the text
 * that describes them. Each agent's map function handles its own prompt, session and model events
 * first and hands the rest to one shared mapper. Besides returning a kind, mapping writes
 * authority, tool, background agents and metadata into the Hook. An empty optional means the hook
 * is dropped, while an error means the payload is malformed or lacks something required. The
 * context functions take the kind that mapping produced, so mapping has to come first.
 */
#include "agents/claude_family.hpp"

#include <algorithm>
#include <array>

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

// Entries must be lower case, because the task's status is lowered before the search. The size
// must match the number of entries too: a larger one would add empty views, and an empty status
// would then count as finished.
constexpr std::array<std::string_view, 19> finished_statuses = {
    "idle",      "done",      "failed",    "exited",     "killed",   "success",  "aborted",
    "expired",   "skipped",   "crashed",   "complete",   "finished", "canceled", "succeeded",
    "completed", "cancelled", "timed_out", "terminated", "error"};
constexpr std::array<std::string_view, 3> subagent_types = {"subagent", "local_agent",
                                                            "local_subagent"};

// Changes only A to Z and ignores the locale, so other bytes pass through as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::ranges::find(list, s) != list.end();
}

// Reduces the provider's error name to a short code. "error" is read only when "error_type" yields
// no text: an unlisted error_type gives "stop-failure" even if "error" holds "rate_limit".
std::string stop_failure_code(const json::Object& payload) {
  auto value = text(payload, "error_type");
  if (!value) value = text(payload, "error");
  if (!value) return "stop-failure";
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"rate_limit", "rate-limited"},
      {"server_error", "server"},
      {"billing_error", "quota"},
      {"account_on_hold", "quota"},
      {"invalid_request", "rejected"},
      {"model_not_found", "rejected"},
      {"max_output_tokens", "output-limit"},
      {"authentication_failed", "auth"},
      {"oauth_org_not_allowed", "auth"},
      {"cloud_credential_error", "auth"},
  };
  for (const auto& [from, to] : table)
    if (*value == from) return std::string(to);
  return "stop-failure";
}

// An id that is missing or fails the check with limit 256 is treated as absent, so one bad id does
// not reject the whole hook.
std::optional<std::string> tool_use_id(const json::Value& holder) {
  auto id = text(holder, "tool_use_id");
  if (id && domain::safe_identifier(*id, 256)) return id;
  return std::nullopt;
}

// Identifies a call by tool name and input, which still works when the payload carries no usable
// id. Without a name there is no fingerprint; a missing input is replaced by a default JSON value.
std::optional<std::string> fingerprint(const json::Object& payload) {
  auto name = text(payload, "tool_name");
  if (!name) return std::nullopt;
  const json::Value* input = payload.find("tool_input");
  return domain::tool_fingerprint(*name, sorted_json(input ? *input : json::Value{}));
}

// Has three answers: nothing when "background_tasks" is missing or not an array, true at the first
// subagent still running, otherwise false. A subagent without a status counts as running. For
// example, type "Local_Agent" with status "Completed" gives false, and the same task with no
// status gives true.
std::optional<bool> background_agents(const json::Object& payload) {
  const json::Value* tasks = payload.find("background_tasks");
  if (!tasks || !tasks->is_array()) return std::nullopt;
  for (const auto& task : tasks->as_array()) {
    auto type = text(task, "type");
    if (!type || !listed(subagent_types, ascii_lower(*type))) continue;
    auto status = text(task, "status");
    if (!status || !listed(finished_statuses, ascii_lower(*status))) return true;
  }
  return false;
}

// Whether "tool_name" names a question tool; a present non-text value is an
// error when `strict`.
Result<bool> asks_question(const Hook& hook, bool strict) {
  if (!strict) {
    const json::Value* name = hook.payload->find("tool_name");
    return name && name->is_string() && question_tool(name->as_string());
  }
  auto name = hook.string("tool_name");
  if (!name) return std::unexpected(name.error());
  return *name && question_tool(**name);
}

}  // namespace

// Works in two passes over the event name: the first picks the kind and authority, the second
// describes the tool. An event the first pass does not know returns before the tool is touched, so
// a new event needs a branch in the first pass and, if it concerns a tool, one in the second.
MapAnswer claude_family(Hook& hook, bool full_events) {
  const json::Object& p = *hook.payload;
  const std::string& name = hook.event_name;
  std::optional<EventKind> kind;
  const bool full_only = name == "Elicitation" || name == "StopFailure" ||
                         name == "PostToolBatch" || name == "ElicitationResult" ||
                         name == "PostToolUseFailure";
  // Callers without full events drop these five names before the Hook is changed.
  if (full_only && !full_events) return std::optional<EventKind>{};

  if (name == "Stop") {
    kind = EventKind::turn_finished(Outcome::unknown());
    hook.authority = Authority::ProviderCandidate;
  } else if (name == "PreToolUse") {
    auto q = asks_question(hook, true);
    if (!q) return std::unexpected(q.error());
    kind = *q ? EventKind::attention_requested(AttentionReason::elicitation())
              : EventKind::activity_observed();
  } else if (name == "SessionEnd") {
    kind = EventKind::runtime_ended(domain::RuntimeEnd::provider_session_ended());
  } else if (name == "PostToolUse" || name == "PostToolBatch" || name == "ElicitationResult" ||
             name == "PostToolUseFailure") {
    kind = EventKind::activity_observed();
  } else if (name == "Elicitation") {
    kind = EventKind::attention_requested(AttentionReason::elicitation());
    hook.authority = Authority::ProviderCandidate;
  } else if (name == "StopFailure") {
    kind = EventKind::turn_finished(Outcome::failed(stop_failure_code(p)));
  } else if (name == "SubagentStop") {
    // Without a scope the stop cannot be tied to a particular subagent, so the hook is dropped.
    if (!hook.scope) return std::optional<EventKind>{};
    kind = EventKind::activity_observed();
  } else if (name == "PermissionRequest") {
    bool q = false;
    // Without full events the tool name is not looked at here, and each permission request is
    // reported as a plain permission.
    if (full_events) {
      auto asked = asks_question(hook, true);
      if (!asked) return std::unexpected(asked.error());
      q = *asked;
    }
    kind = q ? EventKind::attention_requested(AttentionReason::elicitation())
             : EventKind::attention_requested(AttentionReason::permission());
    hook.authority = Authority::ProviderCandidate;
  } else {
    return std::optional<EventKind>{};
  }

  std::optional<std::string> id;
  // An unusable id is discarded but the event is kept; the fingerprint can still describe the
  // tool.
  if (auto t = text(p, "tool_use_id"); t && domain::safe_identifier(*t, 256)) id = t;
  const auto print = fingerprint(p);
  auto ref = [&](ToolStage stage) { return ToolRef{id, print, stage, {}}; };
  // Clears any earlier value, so Stop, StopFailure and SessionEnd, which have no branch below, end
  // up with no tool.
  hook.tool.reset();
  if (name == "PreToolUse") {
    if (id || print) hook.tool = ref(ToolStage::Start);
  } else if (name == "PostToolUse" || name == "PostToolUseFailure") {
    if (id || print) hook.tool = ref(ToolStage::End);
  } else if (name == "PermissionRequest") {
    // Unlike the start and end branches, this sets a tool even with neither id nor fingerprint, so
    // the request stage itself is still recorded.
    hook.tool = ref(ToolStage::Request);
  } else if (name == "SubagentStop") {
    hook.tool = ToolRef{std::nullopt, std::nullopt, ToolStage::Step, {}};
  } else if (name == "PostToolBatch") {
    std::vector<std::string> settled;
    if (const json::Value* calls = p.find("tool_calls"); calls && calls->is_array()) {
      for (const auto& call : calls->as_array()) {
        // The limit counts accepted ids only; calls without a usable id are skipped and use up no
        // room. Ids beyond the limit are left out without an error.
        if (settled.size() >= domain::kMaxSettledTools) break;
        if (auto t = tool_use_id(call)) settled.push_back(std::move(*t));
      }
    }
    if (!settled.empty())
      hook.tool = ToolRef{std::nullopt, std::nullopt, ToolStage::Batch, settled};
  } else if (name == "Elicitation" || name == "ElicitationResult") {
    // The request and its result build the id from the same server and elicitation id, so the two
    // can be matched. Requests from one server that carry no elicitation_id all share one id.
    if (auto server = text(p, "mcp_server_name")) {
      const std::string elicitation = text(p, "elicitation_id").value_or("");
      hook.tool = ToolRef{"e:" + domain::tool_fingerprint(*server, elicitation),
                          std::nullopt,
                          name == "Elicitation" ? ToolStage::Request : ToolStage::End,
                          {}};
    }
  }

  if (name == "Stop" || name == "SubagentStop") hook.background_agents = background_agents(p);
  return kind;
}

// Chooses which payload text describes the event. PreToolUse and PermissionRequest need the kind
// as well as the name: the same event yields the question when it was mapped to an elicitation,
// and the tool request otherwise.
std::optional<std::string> claude_family_context(const Hook& hook, const EventKind& kind) {
  const json::Object& p = *hook.payload;
  const std::string& name = hook.event_name;
  // Declared outside the lambda because the lambda returns a reference, which must outlive its
  // call.
  const json::Value null_value;
  auto input = [&]() -> const json::Value& {
    const json::Value* v = p.find("tool_input");
    return v ? *v : null_value;
  };
  if (name == "Stop" && kind == EventKind::turn_finished(Outcome::unknown()))
    return text(p, "last_assistant_message");
  if (name == "PreToolUse" && kind.is<EventKind::ActivityObserved>()) return tool_request(p);
  if (name == "PreToolUse" && kind.is<EventKind::AttentionRequested>()) return question(input());
  if (name == "Elicitation") return text(p, "message");
  if (name == "StopFailure") {
    // The first key that holds text wins, so the order runs from the assistant's last message down
    // to the bare error.
    for (std::string_view key : {"last_assistant_message", "error_details", "error"})
      if (auto t = text(p, key)) return t;
    return std::nullopt;
  }
  if (name == "PermissionRequest") {
    if (kind == EventKind::attention_requested(AttentionReason::elicitation()))
      return question(input());
    return tool_request(p);
  }
  return std::nullopt;
}

MapAnswer claude_code_map(Hook& hook) {
  static constexpr std::string_view sources[] = {"startup", "resume", "fork", "clear"};
  if (hook.event_name == "UserPromptSubmit") {
    auto kind = prompt_submitted(hook);
    // Only the error of prompt_submitted matters here; on success turn_started is returned below,
    // whatever kind it gave.
    if (!kind) return kind;
    const json::Value* title = hook.payload->find("session_title");
    // A missing, null or blank title leaves the metadata alone, while a number or other non-text
    // value fails the hook.
    if (title && !title->is_null()) {
      if (!title->is_string()) return fail("malformed_provider_field:session_title");
      if (non_blank(title->as_string())) {
        auto patch = title_patch(title->as_string());
        if (!patch) return std::unexpected(patch.error());
        // Created only when absent, so that fields already in the patch survive and just the title
        // is replaced.
        if (!hook.metadata) hook.metadata = domain::MetadataPatch{};
        hook.metadata->provider_session_title = std::move(patch->provider_session_title);
      }
    }
    return std::optional<EventKind>{EventKind::turn_started()};
  }
  if (hook.event_name == "SessionStart")
    return session_start(hook, sources, {SessionTitle::Rule::when_present, "session_title"});
  return claude_family(hook, true);
}

namespace {

// "kind" of a model request: missing, null, "foreground_compaction" or
// "sampling" pass; another text drops the hook.
Result<bool> model_request_kind_passes(const Hook& hook) {
  const json::Value* kind = hook.payload->find("kind");
  if (!kind || kind->is_null()) return true;
  if (const auto* s = kind->if_string()) return *s == "foreground_compaction" || *s == "sampling";
  return fail("malformed_provider_field:kind");
}

}  // namespace

MapAnswer codex_map(Hook& hook) {
  static constexpr std::string_view sources[] = {"startup", "resume", "clear"};
  const std::string& name = hook.event_name;
  if (name == "Interrupt") {
    // A cancellation must name the exact session and turn, so an interrupt lacking either is an
    // error rather than a dropped hook.
    if (!hook.identity || !hook.turn) return fail("interrupt_requires_exact_turn");
    return std::optional<EventKind>{EventKind::turn_finished(Outcome::cancelled())};
  }
  if (name == "SessionStart") return session_start(hook, sources, {});
  if (name == "UserPromptSubmit") return prompt_submitted(hook);
  if (name == "PreModelRequest" || name == "PostModelRequest") {
    // Model requests made inside a scope are ignored, so a failed one cannot end the main turn.
    if (hook.scope) return std::optional<EventKind>{};
    auto passes = model_request_kind_passes(hook);
    if (!passes) return std::unexpected(passes.error());
    if (!*passes) return std::optional<EventKind>{};
    if (name == "PreModelRequest") {
      hook.tool = ToolRef{std::nullopt, std::nullopt, ToolStage::Step, {}};
      return std::optional<EventKind>{EventKind::activity_observed()};
    }
    auto status = hook.string("status");
    if (!status) return std::unexpected(status.error());
    // Only an explicit "failed" ends the turn. A missing status compares unequal too, so it is
    // dropped like any other value.
    if (*status != std::optional<std::string>{"failed"}) return std::optional<EventKind>{};
    hook.authority = Authority::ProviderCandidate;
    return std::optional<EventKind>{
        EventKind::turn_finished(Outcome::failed("model-request-failed"))};
  }
  // Passing false drops Elicitation, ElicitationResult, StopFailure, PostToolBatch and
  // PostToolUseFailure for this agent.
  return claude_family(hook, false);
}

std::optional<std::string> codex_context(const Hook& hook, const EventKind& kind) {
  if (hook.event_name == "PostModelRequest") return text(*hook.payload, "error");
  return claude_family_context(hook, kind);
}

// Has no title handling, so the kind from prompt_submitted is returned as it is.
MapAnswer qoder_map(Hook& hook) {
  static constexpr std::string_view sources[] = {"startup", "resume", "clear", "new"};
  if (hook.event_name == "UserPromptSubmit") return prompt_submitted(hook);
  if (hook.event_name == "SessionStart") return session_start(hook, sources, {});
  return claude_family(hook, true);
}

Result<Scope> agent_id_scope_with_identity(const json::Object& payload,
                                           const std::optional<std::string>&) {
  return agent_id_scope(payload);
}

// Missing and null both mean no identity, which is not an error. Text is passed on unchanged, even
// when empty; any other type fails.
Result<std::optional<std::string>> default_identity(const json::Value* value) {
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (const auto* s = value->if_string()) return std::optional<std::string>{*s};
  return fail("invalid_provider_identity");
}

// turn_id takes precedence, but prompt_id is read in either case, so a malformed prompt_id fails
// the hook even beside a good turn_id.
Result<std::optional<std::string>> default_turn(const json::Object& payload) {
  auto turn = providers::string(payload, "turn_id");
  if (!turn) return turn;
  auto prompt = providers::string(payload, "prompt_id");
  if (!prompt) return prompt;
  return *turn ? turn : prompt;
}

Result<std::int64_t> default_occurred_at(const json::Object&, std::int64_t now) { return now; }

}  // namespace tarv::providers::detail
