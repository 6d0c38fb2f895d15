#pragma once
// The launcher catalogue (the plain shell and one launcher per agent) and
// the built-in integration manifest.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/value.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/providers/result.hpp"

namespace tarv::providers {

// The parsed "agent-integrations.json", kept for the life of the process.
const json::Value& manifest();
// Its text, as it is also laid down at the root of the integration resources.
std::string_view manifest_text();

// The manifest's integration revision of an agent, none without one.
std::optional<std::string> integration_revision(std::string_view provider);

// The shell launcher first, then the agents in catalogue order. Reads SHELL.
std::vector<protocol::LauncherDefinition> catalog();
// The catalogue entry of `id` ("terminal" included), or "unknown_provider".
Result<protocol::LauncherDefinition> definition(std::string_view id);

// The shell a plain terminal starts: SHELL when set to a non-empty text,
// else the passwd entry's shell, else "/bin/sh".
std::string login_shell();

// The `path_dirs` of every agent under `home`, in catalogue order.
std::vector<std::filesystem::path> agent_path_dirs(const std::filesystem::path& home);

}  // namespace tarv::providers
