/*
 * Runs the agent checks, then brings stored integrations up to date for agents that are installed,
 * known to the catalog and covered by stored consent. The stored diagnostic decides the action: a
 * stale or incomplete one leads to a full reconcile, while a good one leads at most to a drift
 * repair. Separate entry points reconcile a single provider on request and probe access to a
 * working folder.
 */
#include "tarv/providers/readiness.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstdio>

#include "tarv/providers/catalog.hpp"
#include "tarv/providers/cli_resolution.hpp"
#include "tarv/providers/hook_config.hpp"
#include "tarv/providers/integration_installation.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

// A null document, a missing key and a non-boolean value all read as false, so the string "true"
// does not count.
bool member_true(const json::Value* doc, std::string_view key) {
  const json::Value* v = doc ? doc->find(key) : nullptr;
  return v && v->is_bool() && v->as_bool();
}

// A failure is printed and dropped, so one provider's trouble does not end the loop in
// readiness_check_all.
void rebuild(const fs::path& data_dir, repository::Repository& store, std::string_view provider,
             std::string_view what) {
  if (auto r = reconcile(data_dir, store, provider, true); !r)
    std::fprintf(stderr, "%.*s %.*s failed: %s\n", static_cast<int>(provider.size()),
                 provider.data(), static_cast<int>(what.size()), what.data(), r.error().c_str());
}

}  // namespace

Result<protocol::AgentCheckResult> readiness_check_all(const fs::path& data_dir,
                                                       repository::Repository& store,
                                                       AgentChecker& checker,
                                                       bool refresh_environment,
                                                       ExecutionEnvironment* environment) {
  auto result = checker.check_all(
      refresh_environment, environment,
      [&store](std::string_view id) -> std::optional<protocol::LauncherDefinition> {
        // A failed lookup becomes nullopt, so the checker sees no stored definition rather than an
        // error.
        auto stored = store.launcher(id);
        if (!stored) return std::nullopt;
        return std::move(*stored);
      });
  if (!result) return result;
  for (const auto& record : result->checks) {
    if (!record.installed || !agent(record.provider_id)) continue;
    auto consent = store.integration_consent(record.provider_id);
    if (!consent || !*consent) continue;
    auto def = definition(record.provider_id);
    if (!def || !def->integration_revision) continue;
    auto stored = store.integration_diagnostic(record.provider_id);
    // An unreadable or absent diagnostic gives a null document. The three flags below are then
    // false, and each branch ends in a rebuild.
    const json::Value* doc = stored && *stored ? &**stored : nullptr;
    const json::Value* revision = doc ? doc->find("revision") : nullptr;
    const bool revision_ok =
        revision && revision->is_string() && revision->as_string() == *def->integration_revision;
    const bool cli = member_true(doc, "cli_installed");
    const bool ready = member_true(doc, "ready");
    if (hook_config(record.provider_id)) {
      if (revision_ok && cli && ready)
        repair_if_drifted(data_dir, store, record.provider_id);
      else
        rebuild(data_dir, store, record.provider_id, "readiness reconcile");
    } else if (record.provider_id == "pi") {
      if (!(revision_ok && cli && ready))
        rebuild(data_dir, store, record.provider_id, "launch-extension readiness");
    } else if (!(revision_ok && cli)) {
      // ready is not consulted here: a false value alone does not cause a rebuild for these
      // providers.
      rebuild(data_dir, store, record.provider_id, "manual readiness");
    }
  }
  // These are the checker's findings from before the repairs; nothing is checked again afterwards.
  return result;
}

Result<json::Value> diagnose(const fs::path& data_dir, repository::Repository& store,
                             std::string_view provider, ExecutionEnvironment* environment) {
  if (auto def = definition(provider); def && environment) {
    SearchContext context = SearchContext::from_process();
    context.path = environment->current().path;
    // The shell is read again only when the launcher cannot be found on the PATH already held. The
    // outcome is not examined, and reconcile runs either way.
    if (!launcher_executable(*def, context)) environment->read_shell(std::chrono::seconds(10));
  }
  return reconcile(data_dir, store, provider, true);
}

protocol::SystemPermissionsResult inspect_permissions(const std::optional<std::string>& folder) {
  protocol::SystemPermissionsResult out;
  out.full_disk_access = "unknown";
  if (!folder) return out;
  const auto b = folder->find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return out;
  // For " /srv/a " the first kept index is 1 and the last is 6, so the length is 6 + 1 - 1 = 6.
  const std::string path = folder->substr(b, folder->find_last_not_of(" \t\r\n") + 1 - b);
  if (DIR* d = ::opendir(path.c_str())) {
    ::closedir(d);
    out.cwd_access = "granted";
  } else {
    // Other errors, such as ENOTDIR for a plain file, end as "unknown".
    out.cwd_access = errno == EACCES ? "denied" : errno == ENOENT ? "missing" : "unknown";
  }
  return out;
}

}  // namespace tarv::providers
