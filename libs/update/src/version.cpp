/*
 * Parses versions of the form major.minor.patch and compares them as numbers, so that 1.10.0 is
 * newer than 1.9.0. The form is strict: exactly three parts made of digits, with no prefix or
 * suffix. The manifest check and the cleanup of staged folders also use it to decide whether a
 * text is a version.
 */
#include "tarv/update/version.hpp"

#include <charconv>
#include <string>
#include <vector>

namespace tarv::update {

namespace {

Result<std::uint64_t> part(std::string_view text) {
  if (text.empty()) return std::unexpected(Error("update_version_invalid"));
  // Signs and spaces are refused here, so "+1" is no number; leading zeros pass, and "07" reads as
  // 7.
  for (char c : text)
    if (c < '0' || c > '9') return std::unexpected(Error("update_version_invalid"));
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // 18446744073709551616 is one more than 64 bits can hold and ends here.
  if (ec == std::errc::result_out_of_range)
    return std::unexpected(
        fail("update_version_invalid", "number too large to fit in target type"));
  if (ec != std::errc() || end != text.data() + text.size())
    return std::unexpected(Error("update_version_invalid"));
  return n;
}

}  // namespace

Result<Version> version(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (;;) {
    const auto dot = text.find('.', from);
    // Empty parts are kept, so "1.2." has three parts and fails in part on the last.
    parts.push_back(text.substr(from, dot == std::string_view::npos ? text.npos : dot - from));
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  if (parts.size() != 3) return std::unexpected(Error("update_version_invalid"));
  Version v;
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = part(parts[i]);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
  }
  return v;
}

Result<bool> is_newer(std::string_view candidate, std::string_view current) {
  auto a = version(candidate);
  if (!a) return std::unexpected(a.error());
  auto b = version(current);
  if (!b) return std::unexpected(b.error());
  return *a > *b;
}

}  // namespace tarv::update
