#include "tarv/providers/codex_trust.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>

#include "tarv/providers/payload.hpp"
#include "tarv/providers/toml_edit.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

const TomlPath kState = {"hooks", "state"};

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string join_key(const std::string& path, const std::string& label, std::size_t index) {
  return path + ":" + label + ":" + std::to_string(index) + ":0";
}

}  // namespace

std::string codex_label(std::string_view event) {
  std::string out;
  for (std::size_t i = 0; i < event.size(); ++i) {
    const char c = event[i];
    if (c >= 'A' && c <= 'Z') {
      if (i) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::string codex_identity_hash(std::string_view event, const json::Value& group) {
  const std::string label = codex_label(event);
  const json::Value& handler = group.find("hooks")->as_array().at(0);
  std::optional<std::uint64_t> v;
  if (const json::Value* t = handler.find("timeout"); t && t->kind() == json::Kind::U64)
    v = t->as_u64();
  std::uint64_t timeout;
  if (label == "interrupt")
    timeout = v ? std::clamp<std::uint64_t>(*v, 1, 3) : 1;
  else
    timeout = !v ? 600 : (*v <= 1 ? 1 : *v);
  json::Object h;
  h.set("async", json::Value(false));
  h.set("command", *handler.find("command"));
  h.set("timeout", json::Value(timeout));
  h.set("type", json::Value("command"));
  json::Object identity;
  identity.set("event_name", json::Value(label));
  identity.set("hooks", json::Value(json::Array{json::Value(std::move(h))}));
  if (const json::Value* m = group.find("matcher");
      m && label != "stop" && label != "interrupt" && label != "user_prompt_submit")
    identity.set("matcher", *m);
  return "sha256:" + sha256_hex(sorted_json(json::Value(std::move(identity))));
}

std::vector<HookTrustRecord> trust_records(const json::Value& reply) {
  std::vector<HookTrustRecord> out;
  const json::Value* data = reply.find("data");
  if (!data || !data->is_array()) return out;
  for (const auto& e : data->as_array()) {
    const json::Value* command = e.find("command");
    const json::Value* key = e.find("key");
    const json::Value* hash = e.find("currentHash");
    if (!command || !command->is_string() ||
        command->as_string().find(kHookMarker) == std::string::npos)
      continue;
    if (!key || !key->is_string() || !hash || !hash->is_string()) continue;
    const json::Value* status = e.find("trustStatus");
    const bool trusted = status && status->is_string() &&
                         (status->as_string() == "trusted" || status->as_string() == "managed");
    out.push_back({key->as_string(), hash->as_string(), trusted, command->as_string()});
  }
  return out;
}

Result<TrustOutcome> reconcile_codex_config(const std::string& text, const std::string& hooks_path,
                                            const std::vector<Move>& moves,
                                            const std::vector<TrustEntry>& trust, bool write) {
  auto doc = TomlDocument::parse(text);
  if (!doc) return std::unexpected(doc.error());
  TrustOutcome out;
  bool changed = false;
  out.old_plugin_enabled = doc->boolean({"plugins", "tarv-notifications@tarv"}, "enabled") == true;
  if (doc->boolean({"plugins", "tarv-vezu-status@tarv-vezu"}, "enabled") == true) {
    if (write) {
      doc->set({"plugins", "tarv-vezu-status@tarv-vezu"}, "enabled", "false");
      changed = true;
    } else {
      out.legacy_plugin_enabled = true;
    }
  }
  const bool needs_state = write && (!moves.empty() || !trust.empty());
  const auto hooks_kind = doc->kind({"hooks"});
  if (needs_state && doc->kind(kState) == TomlDocument::Kind::missing &&
      hooks_kind != TomlDocument::Kind::missing && hooks_kind != TomlDocument::Kind::table)
    return fail("agent_config_unsupported");
  const auto state_kind = doc->kind(kState);
  if (state_kind == TomlDocument::Kind::missing && !needs_state) {
    for (const auto& [key, hash] : trust) out.untrusted.push_back(key);
    return out;
  }
  if (state_kind != TomlDocument::Kind::missing && state_kind != TomlDocument::Kind::table)
    return fail("agent_config_unsupported");

  if (write) {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> readd;
    for (const auto& m : moves) {
      const std::string prefix =
          hooks_path + ":" + codex_label(m.event) + ":" + std::to_string(m.from) + ":";
      for (const auto& key : doc->children(kState)) {
        if (!key.starts_with(prefix)) continue;
        TomlPath entry = kState;
        entry.push_back(key);
        std::vector<std::pair<std::string, std::string>> members;
        for (std::string_view member : {"trusted_hash", "enabled"})
          if (auto raw = doc->raw(entry, member)) members.emplace_back(member, *raw);
        doc->remove(entry);
        changed = true;
        if (m.to)
          readd.emplace_back(hooks_path + ":" + codex_label(m.event) + ":" + std::to_string(*m.to) +
                                 ":" + key.substr(prefix.size()),
                             std::move(members));
      }
    }
    for (const auto& [key, members] : readd) {
      TomlPath entry = kState;
      entry.push_back(key);
      for (const auto& [name, raw] : members) doc->set(entry, name, raw);
    }
  }

  for (const auto& [key, hash] : trust) {
    TomlPath entry = kState;
    entry.push_back(key);
    const auto kind = doc->kind(entry);
    if (kind == TomlDocument::Kind::table || kind == TomlDocument::Kind::inline_table) {
      if (doc->boolean(entry, "enabled") == false) out.disabled = true;
      if (doc->string(entry, "trusted_hash") == hash) continue;
      if (write && kind == TomlDocument::Kind::table) {
        doc->set(entry, "trusted_hash", TomlDocument::quote(hash));
        changed = true;
      } else if (write) {
        return fail("agent_config_unsupported");
      } else {
        out.untrusted.push_back(key);
      }
    } else if (write) {
      if (kind == TomlDocument::Kind::other) doc->remove(entry);
      doc->set(entry, "trusted_hash", TomlDocument::quote(hash));
      changed = true;
    } else {
      out.untrusted.push_back(key);
    }
  }
  if (write && changed) out.text = doc->text();
  return out;
}

Result<HookOutcome> apply_codex(const HookConfig& config, const fs::path& config_dir,
                                const std::vector<DesiredGroup>& desired,
                                const DocumentOutcome& document, bool consent, bool write,
                                const TrustQuery& trust_query) {
  const fs::path toml_path = config_dir / "config.toml";
  std::string toml;
  {
    std::error_code ec;
    if (fs::exists(toml_path, ec)) {
      std::ifstream in(toml_path, std::ios::binary);
      if (!in) return fail("agent_config_unreadable");
      toml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (auto checked = TomlDocument::parse(toml); !checked) return std::unexpected(checked.error());

  HookOutcome out;
  if (write && document.text) {
    if (auto r = write_file(config_dir / config.file, *document.text); !r)
      return std::unexpected(r.error());
    out.changed = true;
  }
  std::error_code ec;
  fs::path dir = fs::canonical(config_dir, ec);
  if (ec) dir = config_dir;
  const std::string hooks_path = (dir / config.file).string();

  std::vector<TrustEntry> computed;
  for (const auto& [event, index] : document.placed)
    for (const auto& [e, group] : desired)
      if (e == event)
        computed.emplace_back(join_key(hooks_path, codex_label(event), index),
                              codex_identity_hash(event, group));

  auto first = reconcile_codex_config(toml, hooks_path, document.moves, {}, write);
  if (!first) return std::unexpected(first.error());
  out.legacy_plugin_enabled = first->legacy_plugin_enabled;
  out.old_plugin_enabled = first->old_plugin_enabled;
  if (first->text) {
    if (auto r = write_file(toml_path, *first->text); !r) return std::unexpected(r.error());
    toml = *first->text;
    out.changed = true;
  }
  out.installed = consent && (document.in_sync || document.text.has_value());
  out.trusted = false;
  if (!consent) return out;

  auto check = reconcile_codex_config(toml, hooks_path, {}, computed, false);
  if (!check) return std::unexpected(check.error());
  if (check->untrusted.empty()) {
    out.trust_source = "computed";
    out.trusted = true;
    out.disabled = check->disabled;
    return out;
  }
  if (!write) {
    out.disabled = check->disabled;
    return out;
  }
  std::vector<TrustEntry> to_trust = computed;
  out.trust_source = "computed";
  if (trust_query) {
    auto records = trust_query();
    if (records && !records->empty()) {
      // Only the keys computed for the system's own hooks, whose command is
      // exactly the one the system wrote, are ever marked trusted: a
      // foreign hook that merely mentions the marker stays as it is.
      std::vector<HookTrustRecord> ours;
      for (const auto& r : *records) {
        const auto mine =
            std::ranges::find_if(computed, [&](const TrustEntry& t) { return t.first == r.key; });
        if (mine == computed.end()) continue;
        const bool same_command = std::ranges::any_of(desired, [&](const DesiredGroup& g) {
          const json::Value* c = g.second.find("hooks")->as_array().at(0).find("command");
          return c && c->is_string() && c->as_string() == r.command;
        });
        if (same_command) ours.push_back(r);
      }
      if (!ours.empty() && std::ranges::all_of(ours, [](const auto& r) { return r.trusted; })) {
        out.trust_source = "codex";
        out.trusted = true;
        out.disabled = check->disabled;
        return out;
      }
      if (!ours.empty()) {
        to_trust.clear();
        for (const auto& r : ours)
          if (!r.trusted) to_trust.emplace_back(r.key, r.current_hash);
        out.trust_source = "codex";
      }
    }
  }
  auto trusting = reconcile_codex_config(toml, hooks_path, {}, to_trust, true);
  if (!trusting) return std::unexpected(trusting.error());
  if (trusting->text) {
    if (auto r = write_file(toml_path, *trusting->text); !r) return std::unexpected(r.error());
    out.changed = true;
  }
  out.trusted = !trusting->disabled;
  out.disabled = check->disabled || trusting->disabled;
  return out;
}

}  // namespace tarv::providers
