#pragma once
// The hooks the system keeps in five agents' own configuration files: which
// events an agent version supports, the exact entries that run the hook
// emitter, and the reconcile that installs, repairs or removes them while
// every entry of the user's stays as it was.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/json/value.hpp"
#include "tarv/protocol/integration.hpp"
#include "tarv/providers/result.hpp"

namespace tarv::providers {

inline constexpr std::string_view kHookMarker = "tarv-vezu-hook";

struct HookConfig {
  std::optional<std::string_view> dir_env;
  std::string_view home_dir;
  std::string_view file;
  bool codex_trust = false;
  bool named_entry = false;
};

// The hook file facts of a hook-based agent; none for the others.
std::optional<HookConfig> hook_config(std::string_view provider);

// How an agent's integration is put in place: hooks in its own hook file,
// an extension handed to each launch (pi), or a plugin the user installs
// inside the agent; none for a provider without an agent.
std::optional<protocol::IntegrationSetup> integration_setup(std::string_view provider);

// The agent's configuration directory: `dir_env` when set and non-empty,
// else HOME (absolute) joined with `home_dir`.
std::optional<std::filesystem::path> config_directory(const HookConfig& config);

using Version = std::array<std::uint64_t, 3>;
std::optional<Version> parse_version(std::string_view text);

struct HookEvents {
  std::vector<std::string> events;
  bool unknown_version_dropped = false;
};
Result<HookEvents> hook_events(std::string_view provider,
                               const std::optional<std::string>& version);

Result<std::string> hook_command(const std::filesystem::path& emitter, std::string_view provider,
                                 std::string_view revision);
Result<std::string> bundle_command(const std::filesystem::path& emitter, std::string_view provider,
                                   std::string_view revision, std::string_view event);

using DesiredGroup = std::pair<std::string, json::Value>;
Result<std::vector<DesiredGroup>> desired_groups(std::string_view provider,
                                                 const HookConfig& config,
                                                 const std::filesystem::path& emitter,
                                                 std::string_view revision,
                                                 const std::optional<std::string>& version);

struct Move {
  std::string event;
  std::size_t from = 0;
  std::optional<std::size_t> to;
  friend bool operator==(const Move&, const Move&) = default;
};

struct DocumentOutcome {
  std::vector<std::pair<std::string, std::size_t>> placed;
  std::vector<Move> moves;
  std::optional<std::string> text;
  bool in_sync = true;
  bool legacy_plugin_enabled = false;
  bool old_plugin_enabled = false;
};

// The reconcile of one file's text (none: the file is missing).
Result<DocumentOutcome> reconcile_document(const std::optional<std::string>& current,
                                           const std::vector<DesiredGroup>& desired, bool write,
                                           bool plugin_flags);
Result<DocumentOutcome> reconcile_named_entry(const std::optional<std::string>& current,
                                              const std::vector<DesiredGroup>& desired, bool write);

struct HookOutcome {
  std::optional<std::string> trust_source;
  bool installed = false;
  bool trusted = true;
  bool disabled = false;
  bool legacy_plugin_enabled = false;
  bool old_plugin_enabled = false;
  bool changed = false;
};

struct HookTrustRecord;
using TrustQuery = std::function<Result<std::vector<HookTrustRecord>>()>;

// Reconciles the agent's file under `config_dir`; writes only with `write`.
// Without consent the system's entries are removed. For Codex the trust
// records in "config.toml" follow; `trust_query` asks Codex itself.
Result<HookOutcome> apply(const HookConfig& config, const std::filesystem::path& config_dir,
                          const std::vector<DesiredGroup>& desired, bool consent, bool write,
                          const TrustQuery& trust_query = {});

// Atomic replacement of a file other programs read: a linked file is
// rewritten at its real place, the first rewrite keeps "{name}.tarv-vezu.bak",
// temporary file and backup are created owner-only and exclusively, then
// given the old file's permission bits.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes);

// The backup `write_file` kept of `path` as it was before its first
// rewrite, beside the real file; none when it never had to keep one.
std::optional<std::filesystem::path> backup_of(const std::filesystem::path& path);

// The files `apply` may rewrite for this agent: its hook file and, for
// Codex, the "config.toml" holding the trust records.
std::vector<std::filesystem::path> rewritten_files(const HookConfig& config,
                                                   const std::filesystem::path& config_dir);

}  // namespace tarv::providers
