#include "tarv/providers/hook_config.hpp"

#include <algorithm>
#include <cstdlib>

#include "tarv/domain/safe_identifier.hpp"
#include "tarv/json/parse.hpp"
#include "tarv/json/write.hpp"
#include "tarv/providers/agent.hpp"
#include "tarv/providers/catalog.hpp"
#include "tarv/providers/json_edit.hpp"
#include "tarv/providers/payload.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

struct TemplateGroup {
  std::optional<std::string_view> matcher;
  std::int64_t timeout = 5;
};

// The first group of each event in the agents' hook templates: only the
// matcher and the first handler's timeout are taken from them.
std::optional<TemplateGroup> template_group(std::string_view provider, std::string_view event) {
  auto listed = [&](std::initializer_list<std::string_view> events) {
    return std::ranges::find(events, event) != events.end();
  };
  if (provider == "claude-code") {
    if (event == "SessionStart") return TemplateGroup{"startup|resume|fork|clear", 5};
    if (listed({"UserPromptSubmit", "PreToolUse", "PostToolUse", "PostToolUseFailure",
                "PostToolBatch", "PermissionRequest", "Elicitation", "ElicitationResult", "Stop",
                "StopFailure", "SessionEnd", "SubagentStop"}))
      return TemplateGroup{};
  } else if (provider == "codex") {
    if (event == "SessionStart") return TemplateGroup{"startup|resume|clear|compact", 5};
    if (event == "SessionEnd" || event == "Interrupt") return TemplateGroup{std::nullopt, 3};
    if (listed({"UserPromptSubmit", "PreToolUse", "PostToolUse", "PermissionRequest", "Stop",
                "PreModelRequest", "PostModelRequest", "SubagentStop"}))
      return TemplateGroup{};
  } else if (provider == "qoder") {
    if (event == "SessionStart") return TemplateGroup{"startup|resume|clear|new", 5};
    if (listed({"UserPromptSubmit", "PreToolUse", "PostToolUse", "PostToolUseFailure",
                "PermissionRequest", "Elicitation", "ElicitationResult", "Stop", "StopFailure",
                "SessionEnd", "SubagentStop"}))
      return TemplateGroup{};
  } else if (provider == "antigravity") {
    if (event == "PreToolUse" || event == "PostToolUse") return TemplateGroup{".*", 5};
    if (listed({"SessionStart", "PreInvocation", "PostInvocation", "Stop"})) return TemplateGroup{};
  } else if (provider == "codebuddy") {
    if (event == "SessionStart") return TemplateGroup{"startup|resume|clear", 5};
    if (listed({"UserPromptSubmit", "PreToolUse", "PostToolUse", "PostToolUseFailure",
                "PermissionRequest", "PermissionDenied", "Elicitation", "ElicitationResult",
                "SubagentStart", "SubagentStop", "Stop", "StopFailure", "SessionEnd"}))
      return TemplateGroup{};
  }
  return std::nullopt;
}

std::string compact(const json::Value& v) { return json::write(v); }

// JSON value equality where member order does not matter.
bool same_json(const json::Value& a, const json::Value& b) {
  return sorted_json(a) == sorted_json(b);
}

// A group the system owns: its text carries the marker, and its only
// handler's command carries it too.
bool owned(std::string_view raw) {
  if (raw.find(kHookMarker) == std::string_view::npos) return false;
  auto v = json::parse(raw);
  if (!v) return false;
  const json::Value* hooks = v->find("hooks");
  if (!hooks || !hooks->is_array() || hooks->as_array().size() != 1) return false;
  const json::Value* command = hooks->as_array()[0].find("command");
  return command && command->is_string() &&
         command->as_string().find(kHookMarker) != std::string::npos;
}

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") + 1 - b));
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The array text of an event's groups, laid out like the file around it.
std::string array_text(const std::vector<std::string>& elements, std::size_t level,
                       bool multiline) {
  if (elements.empty()) return "[]";
  if (!multiline) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) out += (i ? "," : "") + elements[i];
    return out + "]";
  }
  const std::string inner((level + 1) * 2, ' ');
  std::string out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) out += (i ? ",\n" : "\n") + inner + elements[i];
  return out + "\n" + std::string(level * 2, ' ') + "]";
}

std::size_t indent_before(const std::string& text, std::string_view key) {
  std::string quoted;
  json::append_quoted(quoted, key);
  const auto at = text.find(quoted);
  if (at == std::string::npos) return 0;
  const auto line = text.rfind('\n', at);
  return line == std::string::npos ? 0 : (at - line - 1) / 2;
}

}  // namespace

std::optional<HookConfig> hook_config(std::string_view provider) {
  if (provider == "claude-code")
    return HookConfig{"CLAUDE_CONFIG_DIR", ".claude", "settings.json", false, false};
  if (provider == "codex") return HookConfig{"CODEX_HOME", ".codex", "hooks.json", true, false};
  if (provider == "qoder") return HookConfig{std::nullopt, ".qoder", "settings.json", false, false};
  if (provider == "antigravity")
    return HookConfig{std::nullopt, ".gemini", "config/hooks.json", false, true};
  if (provider == "codebuddy")
    return HookConfig{"CODEBUDDY_CONFIG_DIR", ".codebuddy", "settings.json", false, false};
  return std::nullopt;
}

std::optional<protocol::IntegrationSetup> integration_setup(std::string_view provider) {
  if (!agent(provider)) return std::nullopt;
  if (hook_config(provider)) return protocol::IntegrationSetup::Hooks;
  if (provider == "pi") return protocol::IntegrationSetup::LaunchExtension;
  return protocol::IntegrationSetup::Manual;
}

std::optional<fs::path> config_directory(const HookConfig& config) {
  if (config.dir_env)
    if (const char* v = std::getenv(std::string(*config.dir_env).c_str()); v && *v)
      return fs::path(v);
  const char* home = std::getenv("HOME");
  if (!home || !fs::path(home).is_absolute()) return std::nullopt;
  return fs::path(home) / config.home_dir;
}

std::optional<Version> parse_version(std::string_view text) {
  std::string s = trimmed(text);
  std::size_t start = 0;
  while (start < s.size() && s[start] == 'v') ++start;
  std::string_view rest = std::string_view(s).substr(start);
  Version out{};
  for (int part = 0; part < 3; ++part) {
    std::string_view piece = rest;
    if (part < 2) {
      const auto dot = rest.find('.');
      if (dot == std::string_view::npos) return std::nullopt;
      piece = rest.substr(0, dot);
      rest = rest.substr(dot + 1);
    }
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    if (digits == 0 || (part < 2 && digits != piece.size())) return std::nullopt;
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const std::uint64_t d = static_cast<std::uint64_t>(piece[i] - '0');
      if (n > (UINT64_MAX - d) / 10) return std::nullopt;
      n = n * 10 + d;
    }
    out[static_cast<std::size_t>(part)] = n;
  }
  return out;
}

Result<HookEvents> hook_events(std::string_view provider,
                               const std::optional<std::string>& version) {
  const json::Value* providers = manifest().find("providers");
  const json::Value* entry = providers ? providers->find(provider) : nullptr;
  const json::Value* events = entry ? entry->find("hook_events") : nullptr;
  if (!events || !events->is_array()) return fail("integration_manifest");
  const json::Value* mins = entry->find("hook_min_versions");
  const json::Value* unknown = entry->find("hook_unknown_version");
  std::optional<Version> effective = version ? parse_version(*version) : std::nullopt;
  const bool guessed = !effective;
  if (guessed && mins && mins->is_object() && unknown && unknown->is_string())
    effective = parse_version(unknown->as_string());
  HookEvents out;
  for (const auto& e : events->as_array()) {
    if (!e.is_string()) return fail("integration_manifest");
    if (mins && mins->is_object()) {
      if (const json::Value* min = mins->find(e.as_string()); min && min->is_string()) {
        auto needed = parse_version(min->as_string());
        if (!needed) return fail("integration_manifest");
        if (effective && *effective < *needed) {
          if (guessed) out.unknown_version_dropped = true;
          continue;
        }
      }
    }
    out.events.push_back(e.as_string());
  }
  return out;
}

Result<std::string> hook_command(const fs::path& emitter, std::string_view provider,
                                 std::string_view revision) {
  if (!domain::safe_identifier(provider, 64) || !domain::safe_identifier(revision, 64))
    return fail("invalid_hook_arguments");
  // Backslashes are ordinary file-name bytes on this system and stay as
  // they are; the path is quoted for the shell instead.
  const std::string path = emitter.string();
  if (path.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
    return fail("invalid_hook_emitter_path");
  std::string quoted;
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "h='" + quoted + "'; if [ -x \"$h\" ]; then \"$h\" --provider " + std::string(provider) +
         " --integration-revision " + std::string(revision) +
         " 2>/dev/null || :; else cat >/dev/null 2>&1 || :; fi # " + std::string(kHookMarker);
}

Result<std::string> bundle_command(const fs::path& emitter, std::string_view provider,
                                   std::string_view revision, std::string_view event) {
  if (!domain::safe_identifier(event, 64)) return fail("invalid_hook_arguments");
  auto command = hook_command(emitter, provider, revision);
  if (!command) return command;
  const auto cut = command->find(" 2>/dev/null || :;");
  if (cut == std::string::npos) return fail("invalid_hook_arguments");
  std::string out = command->substr(0, cut) + " --event " + std::string(event) +
                    " >/dev/null 2>&1 || :; else cat >/dev/null 2>&1 || :; fi";
  if (event != "PreToolUse")
    out +=
        std::string("; printf '%s\\n' '") + (event == "Stop" ? R"({"decision":""})" : "{}") + "'";
  return out + " # " + std::string(kHookMarker);
}

Result<std::vector<DesiredGroup>> desired_groups(std::string_view provider,
                                                 const HookConfig& config, const fs::path& emitter,
                                                 std::string_view revision,
                                                 const std::optional<std::string>& version) {
  auto command = hook_command(emitter, provider, revision);
  if (!command) return std::unexpected(command.error());
  auto events = hook_events(provider, version);
  if (!events) return std::unexpected(events.error());
  std::vector<DesiredGroup> out;
  for (const auto& event : events->events) {
    auto group = template_group(provider, event);
    if (!group) return fail("hook_template_event");
    std::string handler_command = *command;
    if (config.named_entry) {
      auto bundle = bundle_command(emitter, provider, revision, event);
      if (!bundle) return std::unexpected(bundle.error());
      handler_command = *bundle;
    }
    json::Object handler;
    handler.set("type", json::Value("command"));
    handler.set("command", json::Value(handler_command));
    handler.set("timeout", json::Value(group->timeout));
    json::Object value;
    value.set("hooks", json::Value(json::Array{json::Value(std::move(handler))}));
    if (group->matcher) value.set("matcher", json::Value(*group->matcher));
    out.emplace_back(event, json::Value(std::move(value)));
  }
  return out;
}

Result<DocumentOutcome> reconcile_document(const std::optional<std::string>& current,
                                           const std::vector<DesiredGroup>& desired, bool write,
                                           bool plugin_flags) {
  const bool missing = !current || blank(*current);
  auto doc = missing ? RawObject::empty() : RawObject::parse(*current);
  if (!doc) return std::unexpected(doc.error());
  const bool multiline = missing || current->find('\n') != std::string::npos;
  const auto hooks_raw = doc->get("hooks");
  auto hooks =
      hooks_raw ? RawObject::parse(std::string(*hooks_raw)) : Result<RawObject>(RawObject::empty());
  if (!hooks) return std::unexpected(hooks.error());
  const std::size_t event_level = hooks_raw ? indent_before(doc->text(), "hooks") + 2 : 2;

  std::vector<std::string> visit = hooks->keys();
  for (const auto& [event, group] : desired)
    if (std::ranges::find(visit, event) == visit.end()) visit.push_back(event);

  DocumentOutcome out;
  bool changed = false;
  for (const auto& event : visit) {
    const json::Value* want = nullptr;
    for (const auto& [e, g] : desired)
      if (e == event) want = &g;
    const auto raw = hooks->get(event);
    std::vector<std::string> old;
    if (raw) {
      auto elements = raw_elements(*raw);
      if (!elements) return std::unexpected(elements.error());
      old = std::move(*elements);
    }
    const bool any_owned = std::ranges::any_of(old, [](const std::string& g) { return owned(g); });
    if (!want && !any_owned) continue;
    std::vector<std::string> next;
    bool placed = false, event_changed = false;
    std::size_t placed_at = 0;
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (!owned(old[i])) {
        if (i != next.size()) out.moves.push_back({event, i, next.size()});
        next.push_back(old[i]);
      } else if (want && !placed) {
        if (i != next.size()) out.moves.push_back({event, i, next.size()});
        const auto parsed = json::parse(old[i]);
        const bool same = parsed && same_json(*parsed, *want);
        if (same) {
          next.push_back(old[i]);
        } else {
          next.push_back(multiline ? pretty(compact(*want), event_level + 1, false)
                                   : compact(*want));
          event_changed = true;
        }
        placed = true;
        placed_at = next.size() - 1;
      } else {
        out.moves.push_back({event, i, std::nullopt});
        event_changed = true;
      }
    }
    if (want && !placed) {
      next.push_back(multiline ? pretty(compact(*want), event_level + 1, false) : compact(*want));
      placed_at = next.size() - 1;
      event_changed = true;
    }
    if (want) out.placed.emplace_back(event, placed_at);
    if (!event_changed) continue;
    changed = true;
    if (next.empty()) {
      hooks->erase(event);
    } else {
      // The groups' own text is kept inside the new list.
      const std::string text = array_text(next, event_level, multiline);
      hooks->set_raw(event, text);
    }
  }
  out.in_sync = !changed;

  bool legacy_switched = false;
  if (plugin_flags) {
    if (const auto plugins_raw = doc->get("enabledPlugins")) {
      if (auto plugins = RawObject::parse(std::string(*plugins_raw))) {
        if (auto old_flag = plugins->get("tarv-notifications@tarv"))
          out.old_plugin_enabled = trimmed(*old_flag) == "true";
        if (auto legacy = plugins->get("tarv-vezu-status@tarv-vezu");
            legacy && trimmed(*legacy) == "true") {
          if (write) {
            plugins->set_raw("tarv-vezu-status@tarv-vezu", "false");
            doc->set_raw("enabledPlugins", plugins->text());
            legacy_switched = true;
          } else {
            out.legacy_plugin_enabled = true;
          }
        }
      }
    }
  }

  if (!write) {
    out.moves.clear();
    return out;
  }
  if (changed || legacy_switched) {
    // A new "hooks" member holds nothing of the user's and is laid out
    // afresh; an existing one keeps the user's bytes.
    if (changed && hooks_raw) doc->set_raw("hooks", hooks->text());
    if (changed && !hooks_raw && !hooks->keys().empty()) doc->set("hooks", hooks->text());
    out.text = missing ? pretty(doc->text()) : doc->text();
  }
  return out;
}

Result<DocumentOutcome> reconcile_named_entry(const std::optional<std::string>& current,
                                              const std::vector<DesiredGroup>& desired,
                                              bool write) {
  const bool missing = !current || blank(*current);
  auto doc = missing ? RawObject::empty() : RawObject::parse(*current);
  if (!doc) return std::unexpected(doc.error());
  std::optional<json::Value> have;
  if (auto raw = doc->get(kHookMarker)) {
    auto v = json::parse(*raw);
    if (!v) return fail("agent_config_invalid");
    have = std::move(*v);
  }
  std::optional<json::Value> want;
  if (!desired.empty()) {
    json::Object bundle;
    for (const auto& [event, group] : desired) {
      if (group.find("matcher"))
        bundle.set(event, json::Value(json::Array{group}));
      else
        bundle.set(event, *group.find("hooks"));
    }
    want = json::Value(std::move(bundle));
  }
  DocumentOutcome out;
  out.in_sync = have.has_value() == want.has_value() && (!have || same_json(*have, *want));
  if (!write || out.in_sync) return out;
  if (want)
    doc->set(kHookMarker, compact(*want));
  else
    doc->erase(kHookMarker);
  out.text = missing ? pretty(doc->text()) : doc->text();
  return out;
}

}  // namespace tarv::providers
