#pragma once
// Agent readiness (is the program installed, which version, is the user
// logged in) and the in-depth diagnosis of one agent integration.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarv/json/codec.hpp"
#include "tarv/protocol/rpc_method.hpp"

namespace tarv::protocol {

enum class Login : std::uint8_t {
  SignedIn,
  SignedOut,
  Unknown,    // undetermined
  Unchecked,  // not checked; the user sees it inside the agent
};
const json::EnumDescriptor& json_enum(json::Tag<Login>);

// One agent in "agent.check". Optional texts are written as null, except
// `windows_proxy_status`, whose key is left out.
struct AgentStatus {
  std::string provider_id;
  std::string title;
  bool installed = false;
  std::optional<std::string> executable;
  std::optional<std::string> version;          // first line of "--version", trimmed
  std::optional<std::string> version_problem;  // why no version was read
  Login login = Login::Unknown;
  std::optional<std::string> login_detail;
  std::string install_command;
  std::optional<std::string> login_command;
  std::string hint;
  std::optional<std::string> signed_out_note;
  std::optional<std::string> version_note;
  std::optional<std::string> cli_path;
  std::optional<std::string> path_problem;
  std::optional<std::string> windows_proxy_status;
  friend bool operator==(const AgentStatus&, const AgentStatus&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<AgentStatus>);

// Where the service's program search path comes from.
struct SearchEnvironment {
  std::string source;  // "inherited", "pending", "builtin" or "shell"
  std::optional<std::string> shell;
  std::optional<std::string> reason;  // why the login-shell probe failed
  friend bool operator==(const SearchEnvironment&, const SearchEnvironment&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<SearchEnvironment>);

struct AgentCheckParams {
  bool refresh_environment = false;  // probe the login shell again first
  friend bool operator==(const AgentCheckParams&, const AgentCheckParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<AgentCheckParams>);

struct AgentCheckResult {
  std::vector<AgentStatus> checks;
  std::optional<SearchEnvironment> environment;
  friend bool operator==(const AgentCheckResult&, const AgentCheckResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<AgentCheckResult>);

// Params of "integration.diagnose".
struct DiagnoseParams {
  std::string provider_id;
  std::optional<std::string> cwd;  // for agents whose configuration depends on the folder
  friend bool operator==(const DiagnoseParams&, const DiagnoseParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<DiagnoseParams>);

// Result of "integration.diagnose". Written in the desktop's display order:
// `executable` and `warnings` always, the setup-specific keys only when set.
struct Diagnosis {
  std::string provider_id;
  std::string revision;
  bool cli_installed = false;
  std::optional<std::string> executable;
  bool enabled = false;
  bool installed = false;
  bool ready = false;
  bool verified = false;
  std::string reason;  // "cli_unavailable", "hooks_missing", ...
  std::vector<std::string> warnings;
  std::optional<std::string> config_path;
  std::optional<bool> trusted;
  std::optional<std::string> trust_source;
  std::optional<std::vector<std::string>> instructions;
  friend bool operator==(const Diagnosis&, const Diagnosis&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Diagnosis>);

// The diagnosis as the desktop shows it: pretty-printed JSON, two-space
// indentation, in the record's field order.
std::string display_text(const Diagnosis& diagnosis);

// ---- typed descriptors ----

struct IntegrationDiagnose : RpcMethod<DiagnoseParams, Diagnosis> {
  static constexpr std::string_view name = "integration.diagnose";
  static constexpr MethodTraits traits = desktop_operation;
};
struct AgentCheck : RpcMethod<AgentCheckParams, AgentCheckResult> {
  static constexpr std::string_view name = "agent.check";
  static constexpr MethodTraits traits = desktop_query;
};

}  // namespace tarv::protocol
