/*
 * Builds the list of things a user can launch: the login shell first, then one entry per agent in
 * table order. An agent's constant facts are joined with its revision from the embedded manifest,
 * which is parsed once on first use. The list itself is rebuilt on each call, and looking up a
 * single definition goes through the same list.
 */
#include "tarv/providers/catalog.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "tarv/json/parse.hpp"
#include "tarv/providers/agent.hpp"

namespace tarv::providers {

namespace {

// The included text becomes the initialiser, so it has to be a string literal expression and
// nothing more.
constexpr std::string_view manifest_source =
#include "manifest_text.inc"
    ;

std::vector<std::string> texts(std::span<const std::string_view> list) {
  return {list.begin(), list.end()};
}

protocol::LauncherDefinition agent_launcher(const Agent& a) {
  protocol::LauncherDefinition d;
  d.id = a.id;
  d.title = a.title;
  d.command = a.command;
  // These three fields are set together or not at all. An agent without a text revision in the
  // manifest is still listed, but without a provider id or exact resume.
  if (auto revision = integration_revision(a.id)) {
    d.provider_id = std::string(a.id);
    d.integration_revision = std::move(revision);
    d.exact_resume = true;
  }
  d.lifecycle = a.lifecycle;
  d.resume_prefix = texts(a.resume_prefix);
  if (!a.picker_args.empty()) d.picker_args = texts(a.picker_args);
  d.visible = true;
  d.built_in = true;
  d.handles_clipboard_images = a.handles_clipboard_images;
  d.mark = std::string(a.mark);
  return d;
}

}  // namespace

std::string_view manifest_text() { return manifest_source; }

std::optional<std::string> integration_revision(std::string_view provider) {
  const json::Value* providers = manifest().find("providers");
  const json::Value* entry = providers ? providers->find(provider) : nullptr;
  const json::Value* revision = entry ? entry->find("revision") : nullptr;
  if (revision && revision->is_string()) return revision->as_string();
  return std::nullopt;
}

const json::Value& manifest() {
  // A function-local static is initialised once even when threads race to the first call. A
  // manifest that does not parse ends the process, so callers need no error path.
  static const json::Value parsed = [] {
    auto v = json::parse(manifest_source);
    if (!v) {
      std::fputs("checked integration manifest\n", stderr);
      std::abort();
    }
    return std::move(*v);
  }();
  return parsed;
}

std::string login_shell() {
  // An empty SHELL would give a launcher that starts nothing; it counts as
  // unset.
  if (const char* shell = std::getenv("SHELL"); shell && *shell) return shell;
  // getpwuid may reuse its storage on a later call, so the shell is copied into the returned
  // string at once.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell)
    return pw->pw_shell;
  return "/bin/sh";
}

std::vector<protocol::LauncherDefinition> catalog() {
  std::vector<protocol::LauncherDefinition> out;
  protocol::LauncherDefinition shell;
  shell.id = "terminal";
  shell.title = "Shell";
  shell.command = login_shell();
  shell.visible = true;
  shell.built_in = true;
  out.push_back(std::move(shell));
  for (const Agent& a : agents()) out.push_back(agent_launcher(a));
  return out;
}

Result<protocol::LauncherDefinition> definition(std::string_view id) {
  // The list is a temporary that lives until the loop ends, so the match can be moved out of it.
  for (auto& d : catalog())
    if (d.id == id) return std::move(d);
  return fail("unknown_provider");
}

// Paths follow table order and are not deduplicated: the result is .kimi-code/bin, then .local/bin
// twice, once for antigravity and once for codebuddy.
std::vector<std::filesystem::path> agent_path_dirs(const std::filesystem::path& home) {
  std::vector<std::filesystem::path> out;
  for (const Agent& a : agents()) {
    if (a.id == "kimi-code") out.push_back(home / ".kimi-code/bin");
    if (a.id == "antigravity" || a.id == "codebuddy") out.push_back(home / ".local/bin");
  }
  return out;
}

}  // namespace tarv::providers
