#include "tarv/providers/emitter_support.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <limits>

namespace tarv::providers {

std::int64_t now_ms() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  const auto ms = duration_cast<milliseconds>(since).count();
  return ms < 0 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(ms);
}

std::string reason_code(std::string_view text) {
  const auto colon = text.find(':');
  std::string_view code = text.substr(0, colon);
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = code.find_first_not_of(blanks);
  code = first == std::string_view::npos ? std::string_view{} : code.substr(first);
  code = code.substr(0, code.find_last_not_of(blanks) + 1);
  bool ok = !code.empty() && code.size() <= 64;
  for (char c : code) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  return ok ? std::string(code) : std::string("emitter_error");
}

Result<std::optional<std::string>> string(const json::Object& payload, std::string_view key) {
  const json::Value* v = payload.find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (const auto* s = v->if_string()) return std::optional<std::string>{*s};
  return fail("malformed_provider_field:" + std::string(key));
}

}  // namespace tarv::providers
