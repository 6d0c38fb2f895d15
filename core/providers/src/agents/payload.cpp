#include "tarv/providers/payload.hpp"

#include <algorithm>
#include <vector>

#include "tarv/domain/safe_identifier.hpp"
#include "tarv/domain/title_text.hpp"
#include "tarv/json/write.hpp"
#include "tarv/providers/emitter_support.hpp"

namespace tarv::providers {

using domain::EventKind;
using domain::MetadataPatch;
using domain::TitleMutation;

Result<std::optional<std::string>> Hook::string(std::string_view key) const {
  return providers::string(*payload, key);
}

bool non_blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") != std::string_view::npos;
}

std::optional<std::string> text(const json::Value& value, std::string_view key) {
  const auto* obj = value.if_object();
  return obj ? text(*obj, key) : std::nullopt;
}

std::optional<std::string> text(const json::Object& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (!v) return std::nullopt;
  const auto* s = v->if_string();
  if (!s || !non_blank(*s)) return std::nullopt;
  return *s;
}

MapAnswer session_start(Hook& hook, std::span<const std::string_view> sources, SessionTitle title) {
  const json::Value* source = hook.payload->find("source");
  if (!source || source->is_null()) return fail("missing_session_source");
  if (!source->is_string()) return fail("malformed_provider_field:source");
  const std::string& src = source->as_string();
  if (std::ranges::find(sources, std::string_view(src)) == sources.end())
    return std::optional<EventKind>{};
  if (!hook.identity) return fail("missing_provider_identity");
  hook.turn.reset();
  const bool read =
      title.rule == SessionTitle::Rule::always ||
      (title.rule == SessionTitle::Rule::when_present && hook.payload->contains(title.key));
  if (read) {
    auto member = hook.string(title.key);
    if (!member) return std::unexpected(member.error());
    MetadataPatch patch;
    if (*member && non_blank(**member)) {
      auto normal = domain::normalize_title(**member);
      if (!normal) return fail("unsafe_official_title");
      patch.provider_session_title = TitleMutation::set(std::move(*normal));
    } else {
      patch.provider_session_title = TitleMutation::clear();
    }
    hook.metadata = std::move(patch);
  }
  return std::optional<EventKind>{EventKind::session_observed(src)};
}

MapAnswer prompt_submitted(Hook& hook) {
  const json::Value* prompt = hook.payload->find("prompt");
  if (!prompt || prompt->is_null()) return std::optional<EventKind>{EventKind::turn_started()};
  if (!prompt->is_string()) return fail("malformed_prompt");
  prompt_title(hook, prompt->as_string());
  return std::optional<EventKind>{EventKind::turn_started()};
}

void prompt_title(Hook& hook, const std::optional<std::string>& text) {
  if (!text) return;
  if (auto title = domain::first_request_title(*text))
    hook.metadata = MetadataPatch{std::nullopt, std::move(*title)};
}

Result<MetadataPatch> title_patch(std::string_view text) {
  if (!non_blank(text)) return MetadataPatch{TitleMutation::clear(), std::nullopt};
  auto normal = domain::normalize_title(text);
  if (!normal) return fail("unsafe_official_title");
  return MetadataPatch{TitleMutation::set(std::move(*normal)), std::nullopt};
}

Result<Scope> agent_id_scope(const json::Object& payload) {
  const json::Value* id = payload.find("agent_id");
  if (!id || id->is_null()) return Scope::main();
  const auto* s = id->if_string();
  if (!s) return fail("invalid_agent_scope");
  if (!non_blank(*s)) return Scope::main();
  if (s->size() > 10 && s->starts_with("hook-agent-")) return Scope::skip();
  if (domain::safe_identifier(*s, 256)) return Scope::subagent(*s);
  return fail("invalid_agent_scope");
}

std::optional<std::string> tool_request(const json::Object& payload) {
  auto name = text(payload, "tool_name");
  if (!name) return std::nullopt;
  if (const json::Value* input = payload.find("tool_input")) {
    for (std::string_view key : {"command", "file_path", "notebook_path", "path", "url", "query",
                                 "pattern", "description"})
      if (auto value = text(*input, key)) return *name + "\xEF\xBC\x9A" + *value;
  }
  return name;
}

std::optional<std::string> question(const json::Value& value) {
  if (const json::Value* qs = value.find("questions");
      qs && qs->is_array() && !qs->as_array().empty())
    if (auto q = text(qs->as_array().front(), "question")) return q;
  return text(value, "question");
}

bool question_tool(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z')
      folded.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      folded.push_back(c);
  }
  return folded == "askuserquestion" || folded == "requestuserinput";
}

namespace {

json::Value sorted(const json::Value& value) {
  if (const auto* obj = value.if_object()) {
    std::vector<const json::Member*> members;
    for (const auto& m : *obj) members.push_back(&m);
    std::ranges::sort(members, [](auto* a, auto* b) { return a->key < b->key; });
    json::Object out;
    for (const auto* m : members) out.set(m->key, sorted(m->value));
    return out;
  }
  if (const auto* arr = value.if_array()) {
    json::Array out;
    out.reserve(arr->size());
    for (const auto& e : *arr) out.push_back(sorted(e));
    return out;
  }
  return value;
}

}  // namespace

std::string sorted_json(const json::Value& value) { return json::write(sorted(value)); }

}  // namespace tarv::providers
