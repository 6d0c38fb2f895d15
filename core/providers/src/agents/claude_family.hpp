/*
 * Declares the functions that the agent table stores in its Agent entries, so a signature here has
 * to change together with the member that holds it. Map functions take a mutable Hook because they
 * record findings in it; context functions only read that Hook, along with the kind already
 * chosen.
 */
#pragma once
// The mapper shared by the agents whose hooks follow one schema
// (claude-code, qoder, codex), and the interface's default operations.

#include <cstdint>
#include <optional>
#include <string>

#include "tarv/providers/agent.hpp"

namespace tarv::providers::detail {

// full_events is true for claude-code and qoder and false for codex, which then loses five event
// names and the question check on permission requests.
MapAnswer claude_family(Hook& hook, bool full_events);
std::optional<std::string> claude_family_context(const Hook& hook, const domain::EventKind& kind);

MapAnswer claude_code_map(Hook& hook);
MapAnswer codex_map(Hook& hook);
MapAnswer qoder_map(Hook& hook);
std::optional<std::string> codex_context(const Hook& hook, const domain::EventKind& kind);

// The hint is ignored; the parameter exists so the function fits the Agent member.
Result<Scope> agent_id_scope_with_identity(const json::Object& payload,
                                           const std::optional<std::string>& hint);
Result<std::optional<std::string>> default_identity(const json::Value* value);
Result<std::optional<std::string>> default_turn(const json::Object& payload);
Result<std::int64_t> default_occurred_at(const json::Object& payload, std::int64_t now);

// Shared by claude-code and qoder; the Agent argument tells the function which one it is serving.
bool claude_family_permits(const Agent& agent, const domain::EventKind& kind,
                           domain::Authority authority);
bool codex_permits(const Agent& agent, const domain::EventKind& kind, domain::Authority authority);

}  // namespace tarv::providers::detail

namespace tarv::providers::detail {
bool kimi_permits(const Agent& agent, const domain::EventKind& kind, domain::Authority authority);
bool pi_permits(const Agent& agent, const domain::EventKind& kind, domain::Authority authority);
bool antigravity_permits(const Agent& agent, const domain::EventKind& kind,
                         domain::Authority authority);
bool codebuddy_permits(const Agent& agent, const domain::EventKind& kind,
                       domain::Authority authority);
}  // namespace tarv::providers::detail

namespace tarv::providers::detail {
// The payload operations of codebuddy, kimi-code, pi and antigravity.
void install_own_schemas(Agent& agent);
}  // namespace tarv::providers::detail
