#include "tarv/providers/integration_installation.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tarv/json/parse.hpp"
#include "tarv/platform/own_executable.hpp"
#include "tarv/providers/agent.hpp"
#include "tarv/providers/catalog.hpp"
#include "tarv/providers/cli_resolution.hpp"
#include "tarv/providers/codex_app_server.hpp"
#include "tarv/providers/resource_copies.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

bool regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool qualifies(const fs::path& root) {
  std::error_code ec;
  return regular(root / "agent-integrations.json") && fs::is_directory(root / "AgentPlugins", ec);
}

void set_member(json::Value& object, std::string_view key, json::Value value) {
  object.as_object().set(std::string(key), std::move(value));
}

bool flag(const json::Value& v, std::string_view key) {
  const json::Value* f = v.find(key);
  return f && f->is_bool() && f->as_bool();
}

}  // namespace

std::optional<fs::path> resource_root(const fs::path& executable) {
  const fs::path dir = executable.parent_path();
  std::vector<fs::path> candidates = {dir / ".." / "Resources", dir / "resources"};
#ifdef TARV_DEVELOPMENT_RESOURCES
  if (const char* env = std::getenv("TARV_RESOURCE_DIR")) candidates.emplace_back(env);
  candidates.emplace_back(TARV_DEVELOPMENT_RESOURCES);
#endif
  for (const auto& c : candidates)
    if (qualifies(c)) return c;
  return std::nullopt;
}

Result<fs::path> prepare_assets(const fs::path& data_dir, const fs::path& executable,
                                const fs::path& root) {
  if (!executable.has_parent_path()) return fail("core_binary_directory");
  const fs::path resources = data_dir / "integration-resources";
  if (auto r = copy_tree(root / "AgentPlugins", resources); !r) return std::unexpected(r.error());
  fs::path source = executable;
  if (regular(executable.parent_path() / ".." / "Helpers" / "TARVHookEmitter"))
    source = executable.parent_path() / ".." / "Helpers" / "TARVHookEmitter";
  else if (regular(executable.parent_path() / "TARVHookEmitter"))
    source = executable.parent_path() / "TARVHookEmitter";
  std::error_code ec;
  fs::create_directories(data_dir / "tools", ec);
  if (ec) return fail(ec.message());
  const fs::path helper = helper_path(data_dir);
  if (auto r = replace_copy(source, helper, true); !r) return std::unexpected(r.error());
  const fs::path canonical_data = fs::canonical(data_dir, ec);
  if (ec) return fail(ec.message());
  if (auto r = write_route_hint(data_dir / "tools", canonical_data); !r)
    return std::unexpected(r.error());
  const json::Value* providers = manifest().find("providers");
  if (!providers || !providers->is_object()) return fail("invalid_integration_manifest");
  for (const auto& member : providers->as_object()) {
    const Agent* a = agent(member.key);
    if (!a) return fail("invalid_integration_manifest");
    if (!a->emitter_dir) continue;
    const fs::path bin = resources / member.key / *a->emitter_dir;
    fs::create_directories(bin, ec);
    if (ec) return fail(ec.message());
    if (auto r = replace_helper_link(helper, bin / "TARVHookEmitter"); !r)
      return std::unexpected(r.error());
    if (auto r = write_route_hint(bin, canonical_data); !r) return std::unexpected(r.error());
    if (auto r = write_stable_path(bin, helper); !r) return std::unexpected(r.error());
  }
  return resources;
}

Result<fs::path> prepare_assets(const fs::path& data_dir) {
  auto exe = platform::own_executable();
  if (!exe) return fail(exe.error().message);
  auto root = resource_root(*exe);
  // The folder an installed copy carries them in, so that the settings'
  // diagnosis says where they were looked for.
  if (!root)
    return fail("integration_resources_missing: " + (exe->parent_path() / "resources").string());
  return prepare_assets(data_dir, *exe, *root);
}

std::optional<std::string> agent_version(std::string_view provider, const fs::path& executable) {
  const json::Value* providers = manifest().find("providers");
  const json::Value* entry = providers ? providers->find(provider) : nullptr;
  const json::Value* package = entry ? entry->find("version_package") : nullptr;
  if (!package || !package->is_string()) return std::nullopt;
  std::error_code ec;
  const fs::path file = fs::canonical(executable, ec);
  if (ec) return std::nullopt;
  const fs::path dir = file.parent_path();
  if (dir.parent_path().parent_path().filename() == "Caskroom") {
    const std::string name = dir.filename().string();
    return parse_version(name) ? std::optional<std::string>(name) : std::nullopt;
  }
  if (parse_version(file.filename().string())) return file.filename().string();
  fs::path at = dir;
  for (int up = 0; up < 4 && !at.empty(); ++up, at = at.parent_path()) {
    std::ifstream in(at / "package.json", std::ios::binary);
    if (!in) continue;
    std::string text(262145, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > 262144) return std::nullopt;
    auto doc = json::parse(text);
    if (!doc) return std::nullopt;
    const json::Value* name = doc->find("name");
    if (!name || !name->is_string() || name->as_string() != package->as_string()) continue;
    const json::Value* version = doc->find("version");
    if (version && version->is_string() && parse_version(version->as_string()))
      return version->as_string();
    return std::nullopt;
  }
  return std::nullopt;
}

Result<json::Value> hooks(const fs::path& data_dir, std::string_view provider,
                          std::string_view revision, const HookConfig& config,
                          const std::optional<fs::path>& executable, bool consent, bool write,
                          const std::function<Result<fs::path>()>& assets) {
  auto dir = config_directory(config);
  if (!dir) return fail("agent_home_unavailable");
  const bool granted = consent && executable.has_value();
  const fs::path file = *dir / config.file;
  json::Object report;
  if (!granted) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) {
      report.set("config_path", json::Value(file.string()));
      return json::Value(std::move(report));
    }
  }
  if (auto prepared = assets(); !prepared) return std::unexpected(prepared.error());
  const auto version = executable ? agent_version(provider, *executable) : std::nullopt;
  auto events = hook_events(provider, version);
  if (!events) return std::unexpected(events.error());
  auto desired = desired_groups(provider, config, helper_path(data_dir), revision, version);
  if (!desired) return std::unexpected(desired.error());
  // Codex's own verdict, asked only when its computed trust is incomplete.
  TrustQuery trust_query = [&]() -> Result<std::vector<HookTrustRecord>> {
    if (!executable) return fail("cli_unavailable");
    return codex_trust_query(*executable, *dir);
  };
  auto outcome = apply(config, *dir, *desired, granted, write, trust_query);
  if (!outcome) return std::unexpected(outcome.error());
  json::Array warnings;
  if (outcome->old_plugin_enabled) warnings.emplace_back("old_tarv_plugin_enabled");
  if (outcome->legacy_plugin_enabled) warnings.emplace_back("legacy_plugin_enabled");
  if (events->unknown_version_dropped && granted) warnings.emplace_back("agent_version_unknown");
  std::string reason;
  if (!executable)
    reason = "cli_unavailable";
  else if (!consent)
    reason = "explicit_consent_required";
  else if (outcome->installed && !outcome->disabled)
    reason = outcome->trusted ? "awaiting_official_launch_evidence" : "hook_trust_pending";
  else
    reason = outcome->installed ? "hook_disabled_in_agent" : "hooks_missing";
  report.set("installed", json::Value(outcome->installed));
  report.set("trusted", json::Value(outcome->trusted));
  report.set("ready",
             json::Value(outcome->installed && granted && outcome->trusted && !outcome->disabled));
  report.set("reason", json::Value(reason));
  report.set("warnings", json::Value(std::move(warnings)));
  report.set("config_path", json::Value(file.string()));
  // What the user gets back by hand: the copies of their own files as they
  // were before the service first rewrote them.
  json::Array backups;
  for (const auto& rewritten : rewritten_files(config, *dir))
    if (auto kept = backup_of(rewritten)) backups.emplace_back(kept->string());
  report.set("backups", json::Value(std::move(backups)));
  report.set("trust_source",
             outcome->trust_source ? json::Value(*outcome->trust_source) : json::Value());
  return json::Value(std::move(report));
}

Result<json::Value> reconcile(const fs::path& data_dir, repository::Repository& store,
                              std::string_view provider, bool apply_changes) {
  const std::int64_t begun_at = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
  auto def = definition(provider);
  if (!def) return std::unexpected(def.error());
  if (!def->integration_revision) return fail("provider_not_integrated");
  const auto executable = launcher_executable(*def, SearchContext::from_process());
  auto consent = store.integration_consent(provider);
  if (!consent) return fail(consent.error().message());
  json::Value diag = json::Object{};
  set_member(diag, "provider_id", json::Value(provider));
  set_member(diag, "revision", json::Value(*def->integration_revision));
  set_member(diag, "cli_installed", json::Value(executable.has_value()));
  set_member(diag, "executable", executable ? json::Value(executable->string()) : json::Value());
  set_member(diag, "enabled", json::Value(*consent));
  set_member(diag, "installed", json::Value(false));
  set_member(diag, "ready", json::Value(false));
  set_member(diag, "verified", json::Value(false));
  set_member(diag, "reason", json::Value("cli_unavailable"));
  set_member(diag, "warnings", json::Value(json::Array{}));
  const Agent* a = agent(provider);
  if (!a) return fail("unknown_provider");
  auto assets = [&]() { return prepare_assets(data_dir); };
  if (auto config = hook_config(provider)) {
    auto report = hooks(data_dir, provider, *def->integration_revision, *config, executable,
                        *consent, apply_changes, assets);
    if (report) {
      for (const auto& m : report->as_object()) set_member(diag, m.key, m.value);
    } else {
      set_member(diag, "reason", json::Value(report.error()));
    }
  } else if (executable) {
    auto resources = assets();
    if (!resources) return std::unexpected(resources.error());
    if (provider == "pi") {
      const bool installed = regular(*resources / "pi" / "tarv-pi-extension.ts");
      set_member(diag, "installed", json::Value(installed));
      set_member(diag, "ready", json::Value(*consent && installed));
      set_member(diag, "reason",
                 json::Value(*consent ? "launch_scoped_extension" : "explicit_consent_required"));
    } else {
      set_member(diag, "reason", json::Value("manual_tui_install_trust_reload_required"));
      set_member(
          diag, "instructions",
          json::Value(json::Array{
              json::Value("/plugins install " +
                          (*resources / provider / "tarv-session-identity").string()),
              json::Value(
                  "Review and trust the TARV session identity plugin in Kimi, then /reload")}));
    }
  }
  if (auto r = store.record_integration_diagnostic(provider, diag, begun_at); !r)
    return fail(r.error().message());
  return diag;
}

Result<void> ensure_ready(const fs::path& data_dir, repository::Repository& store,
                          std::string_view provider) {
  if (!hook_config(provider)) return {};
  auto first = reconcile(data_dir, store, provider, false);
  if (!first) return std::unexpected(first.error());
  if (flag(*first, "ready")) return {};
  auto second = reconcile(data_dir, store, provider, true);
  if (!second) return std::unexpected(second.error());
  return {};
}

void reconcile_hooks(const fs::path& data_dir, repository::Repository& store,
                     std::optional<std::string_view> only) {
  for (const Agent& a : agents()) {
    if ((only && a.id != *only) || !hook_config(a.id)) continue;
    if (auto r = reconcile(data_dir, store, a.id, true); !r)
      std::fprintf(stderr, "%.*s hook reconcile failed: %s\n", static_cast<int>(a.id.size()),
                   a.id.data(), r.error().c_str());
  }
}

Result<json::Value> integration_install(const fs::path& data_dir, repository::Repository& store,
                                        const json::Value& request) {
  if (!request.is_object()) return fail("invalid_params");
  auto replay = store.replay_business_mutation("integration.install", request);
  if (!replay) return fail(replay.error().message());
  if (*replay) return std::move(**replay);
  const json::Value* provider = request.find("provider_id");
  if (!provider || !provider->is_string()) return fail("provider_required");
  const json::Value* revision = request.find("revision");
  if (!revision || !revision->is_string()) return fail("explicit_revision_required");
  auto def = definition(provider->as_string());
  if (!def) return fail("unknown_provider");
  if (!def->integration_revision || *def->integration_revision != revision->as_string())
    return fail("unsupported_integration_revision");
  const json::Value* authorized = request.find("authorized");
  if (!authorized || !authorized->is_bool() || !authorized->as_bool())
    return fail("explicit_install_authorization_required");
  auto begun = store.begin_integration_install(request);
  if (!begun) return fail(begun.error().message());
  if (*begun) return std::move(**begun);

  json::Value outcome;
  if (auto diag = reconcile(data_dir, store, provider->as_string(), true)) {
    outcome = std::move(*diag);
    set_member(outcome, "operation_state", json::Value("succeeded"));
  } else {
    json::Object o;
    o.set("provider_id", *provider);
    o.set("operation_state", json::Value("unknown"));
    o.set("reason", json::Value(diag.error()));
    o.set("retry", json::Value("diagnose_before_new_authorized_request"));
    outcome = json::Value(std::move(o));
  }
  if (auto r = store.finish_integration_install(request, outcome); !r)
    return fail(r.error().message());
  return outcome;
}

void repair_if_drifted(const fs::path& data_dir, repository::Repository& store,
                       std::string_view provider) {
  auto def = definition(provider);
  if (!def || !def->integration_revision || !agent(provider)) return;
  auto config = hook_config(provider);
  if (!config) return;
  auto consent = store.integration_consent(provider);
  if (!consent || !*consent) return;
  const auto executable = launcher_executable(*def, SearchContext::from_process());
  if (!executable) return;
  auto report = hooks(data_dir, provider, *def->integration_revision, *config, executable, true,
                      false, [&]() { return prepare_assets(data_dir); });
  if (!report || flag(*report, "ready")) return;
  if (auto r = reconcile(data_dir, store, provider, true); !r)
    std::fprintf(stderr, "%.*s hook self-repair failed: %s\n", static_cast<int>(provider.size()),
                 provider.data(), r.error().c_str());
}

}  // namespace tarv::providers
