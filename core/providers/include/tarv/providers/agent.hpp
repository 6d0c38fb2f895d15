#pragma once
// One AI coding agent behind the interface the whole service uses: its
// names, its command line facts, how its hooks map to canonical events and
// which events it may legitimately produce. The seven adapters are constant
// tables of facts and pure functions; they hold no state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarv/domain/authority.hpp"
#include "tarv/domain/canonical_event.hpp"
#include "tarv/domain/event_kind.hpp"
#include "tarv/domain/identity_rules.hpp"
#include "tarv/json/value.hpp"
#include "tarv/providers/hook.hpp"

namespace tarv::providers {

struct Agent {
  std::string_view id;
  std::string_view title;
  std::string_view command;
  // The agent's icon: one SVG document, drawn beside its launcher.
  std::string_view mark;
  bool lifecycle = false;
  bool handles_clipboard_images = false;
  bool reads_session_metadata = false;
  bool reviews_requests_itself = false;
  bool ctrl_c_may_cancel = true;
  bool hooks_from_launch_tree = true;
  bool allows_daemon_pty_continuation = false;
  std::span<const std::string_view> resume_prefix;
  std::span<const std::string_view> picker_args;
  std::span<const std::string_view> session_sources;
  std::optional<std::string_view> emitter_dir;
  std::string_view identity_field = "session_id";
  domain::IdentityRules identity_rules;

  // Payload operations (the emitter's order of use).
  Result<Scope> (*scope_with_identity)(const json::Object& payload,
                                       const std::optional<std::string>& hint) = nullptr;
  Result<std::optional<std::string>> (*identity)(const json::Value* value) = nullptr;
  Result<std::optional<std::string>> (*turn)(const json::Object& payload) = nullptr;
  MapAnswer (*map)(Hook& hook) = nullptr;
  std::optional<std::string> (*context)(const Hook& hook, const domain::EventKind& kind) = nullptr;
  Result<std::int64_t> (*occurred_at)(const json::Object& payload, std::int64_t now) = nullptr;
  // The agent's own acceptance of a kind under an authority.
  bool (*permits_kind)(const Agent& agent, const domain::EventKind& kind,
                       domain::Authority authority) = nullptr;
};

// The seven agents in catalogue order.
std::span<const Agent> agents();
// The adapter whose id equals `id` byte for byte.
const Agent* agent(std::string_view id);

// Acceptance of an event: a definition whose integration revision equals the
// event's, an adapter, and the adapter's own rule.
bool permits(const domain::CanonicalEvent& event);

// The identity rules of a provider; the empty rules without an adapter.
domain::IdentityRules identity_rules(std::string_view provider_id);

}  // namespace tarv::providers
