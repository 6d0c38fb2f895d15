#pragma once
// Payload helpers every agent's mapper uses.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarv/json/value.hpp"
#include "tarv/providers/hook.hpp"

namespace tarv::providers {

// How `session_start` reads a title member.
struct SessionTitle {
  enum class Rule { none, when_present, always };
  Rule rule = Rule::none;
  std::string_view key;
};

// The member's text when it is a non-blank string (untrimmed), else none.
std::optional<std::string> text(const json::Value& value, std::string_view key);
std::optional<std::string> text(const json::Object& object, std::string_view key);
bool non_blank(std::string_view s);

MapAnswer session_start(Hook& hook, std::span<const std::string_view> sources, SessionTitle title);
MapAnswer prompt_submitted(Hook& hook);
void prompt_title(Hook& hook, const std::optional<std::string>& text);
Result<domain::MetadataPatch> title_patch(std::string_view text);
Result<Scope> agent_id_scope(const json::Object& payload);
std::optional<std::string> tool_request(const json::Object& payload);
std::optional<std::string> question(const json::Value& value);
bool question_tool(std::string_view name);

// Canonical compact JSON with object keys sorted (byte order) at every level.
std::string sorted_json(const json::Value& value);

}  // namespace tarv::providers
