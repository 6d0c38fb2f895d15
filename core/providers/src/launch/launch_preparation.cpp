#include "tarv/providers/launch_preparation.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "tarv/platform/own_executable.hpp"
#include "tarv/providers/agent.hpp"
#include "tarv/providers/emitter_support.hpp"
#include "tarv/providers/hook_config.hpp"
#include "tarv/providers/integration_installation.hpp"
#include "tarv/providers/launch_routing.hpp"
#include "tarv/providers/resource_copies.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

bool assigns_session_id(std::string_view provider) {
  return provider == "claude-code" || provider == "pi" || provider == "codebuddy";
}

}  // namespace

void assign_session_id(protocol::OpenParams& params) {
  if (params.resume_id) return;
  const bool chosen = std::ranges::any_of(params.args, [](const std::string& a) {
    return a == "--session-id" || a == "--session" || a == "--resume";
  });
  if (chosen) return;
  params.args.push_back("--session-id");
  params.args.push_back(random_uuid());
}

std::optional<std::string> assigned_identity(std::string_view provider,
                                             const std::vector<std::string>& args) {
  if (!assigns_session_id(provider)) return std::nullopt;
  const auto it = std::ranges::find(args, "--session-id");
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

Result<void> prepare_launch_assets(const fs::path& data_dir, repository::Repository& store,
                                   protocol::OpenParams& params, CodexOptions* codex) {
  if (!params.provider_id) return {};
  const Agent* a = agent(*params.provider_id);
  if (!a) return {};
  // The agent's own adjustments come first: they hold with or without
  // consent to the integration.
  if (assigns_session_id(a->id)) assign_session_id(params);
  if (a->id == "codex" && codex) own_codex_process(params.executable, params.args, *codex);

  auto consent = store.integration_consent(a->id);
  if (!consent) return fail(consent.error().message());
  if (!*consent) return {};
  const auto setup = integration_setup(a->id);
  if (!setup) return {};
  if (*setup == protocol::IntegrationSetup::Hooks) return ensure_ready(data_dir, store, a->id);
  auto diagnostic = reconcile(data_dir, store, a->id, true);
  if (!diagnostic) return std::unexpected(diagnostic.error());
  if (*setup != protocol::IntegrationSetup::LaunchExtension) return {};
  const json::Value* ready = diagnostic->find("ready");
  // Without a ready extension the agent still starts, only unobserved.
  if (!ready || !ready->is_bool() || !ready->as_bool()) return {};
  const fs::path extension = data_dir / "integration-resources" / std::string(a->id) /
                             ("tarv-" + std::string(a->id) + "-extension.ts");
  const fs::path emitter = helper_path(data_dir);
  if (!extension.is_absolute() || !emitter.is_absolute())
    return fail("integration_path_not_absolute");
  params.args.insert(params.args.end(),
                     {"--extension", text::valid_utf8(extension.native()), "--tarv-hook-emitter",
                      text::valid_utf8(emitter.native())});
  return {};
}

Result<std::map<std::string, std::string>> launch_environment(const fs::path& data_dir,
                                                              repository::Repository& store,
                                                              const protocol::OpenParams& params,
                                                              const domain::Session& session) {
  std::map<std::string, std::string> env;
  if (!params.provider_id || !session.details.integration_enabled) return env;
  // Hooks installed by an older revision are not ready: their events would
  // be refused, so the launch is better left unobserved than misled.
  auto ready = store.integration_ready(*params.provider_id);
  if (!ready) return fail(ready.error().message());
  if (!*ready) return env;

  const fs::path inbox = data_dir / "agent-events" / "inbox";
  std::error_code ec;
  fs::create_directories(inbox, ec);
  if (ec || ::chmod(inbox.c_str(), 0700) != 0) return fail(ec ? ec.message() : "inbox_mode_failed");
  auto self = platform::own_executable();
  if (!self) return fail(self.error().message);
  env[std::string(kInboxVariable)] = inbox.string();
  env["TARV_VEZU_CORE_EXECUTABLE"] = self->string();
  env["TARV_VEZU_HOOK_EMITTER"] = (data_dir / "tools" / "TARVHookEmitter").string();
  env[std::string(kLaunchVariable)] = session.launch_id;
  env[std::string(kSessionVariable)] = session.session_id;
  return env;
}

}  // namespace tarv::providers
