#include "tarv/providers/emitter_support.hpp"

#include <sys/random.h>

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
  for (char c : code)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  return ok ? std::string(code) : std::string("emitter_error");
}

Result<std::optional<std::string>> string(const json::Object& payload, std::string_view key) {
  const json::Value* v = payload.find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (const auto* s = v->if_string()) return std::optional<std::string>{*s};
  return fail("malformed_provider_field:" + std::string(key));
}

std::string random_uuid() {
  std::array<unsigned char, 16> b{};
  std::size_t got = 0;
  while (got < b.size()) {
    const auto n = ::getrandom(b.data() + got, b.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

}  // namespace tarv::providers
