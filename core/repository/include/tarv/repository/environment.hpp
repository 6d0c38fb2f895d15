#pragma once
// What the store needs from outside itself, handed in at opening: the
// platform's process and boot identities, the live-session limit, the
// agent catalogue and the clock. Every member has a harmless default so the
// store opens in tests with nothing but a folder.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "tarv/domain/identity_rules.h"
#include "tarv/protocol/launcher.hpp"

namespace tarv::repository {

// The few facts of one agent that the store's bookkeeping depends on.
struct AgentTraits {
  domain::IdentityRules rules;
  // Ctrl-C counts as an interrupt of the agent's turn (Esc always does).
  bool ctrl_c_interrupts = false;
  // The title the agent's terminal title carries, or none.
  std::function<std::optional<std::string>(std::string_view raw)> parse_terminal_title;
  // The provider session identity a fresh launch's arguments assign, if any.
  std::function<std::optional<std::string>(const std::vector<std::string>& args)> assigned_identity;
};

struct Environment {
  // Launches in phase starting or running allowed at once.
  std::uint64_t live_session_limit = 256;
  // The start key ("seconds:microseconds") of a running process, or none.
  std::function<std::optional<std::string>(std::uint32_t pid)> process_start_key;
  // The machine's current boot id, or none when it cannot be read.
  std::function<std::optional<std::string>()> boot_id;
  // The agent of a provider id, or none for a provider without an adapter.
  std::function<std::optional<AgentTraits>(std::string_view provider_id)> agent;
  // The built-in launchers (the shell first, then one per agent); the
  // snapshot lists them before the stored user launchers, and a provider is
  // known exactly when one of them names it.
  std::function<std::vector<protocol::LauncherDefinition>()> launcher_catalog;
  // Wall-clock milliseconds since the Unix epoch (the system clock when unset).
  std::function<std::int64_t()> now_ms;
};

}  // namespace tarv::repository
