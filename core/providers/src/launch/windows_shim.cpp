#include "tarv/providers/windows_shim.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace tarv::providers {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ends_with_ci(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

struct Split {
  std::string prefix, rest;
};

Split split_prefix(const std::string& t) {
  if (t.size() >= 2 && t[0] == '\\' && t[1] == '\\') {
    const std::string after = t.substr(2);
    const auto a = after.find('\\');
    const auto b = a == std::string::npos ? std::string::npos : after.find('\\', a + 1);
    if (a != std::string::npos && b != std::string::npos && a > 0 && b > a + 1)
      return {"\\\\" + after.substr(0, b + 1), after.substr(b + 1)};
    return {"\\\\", after};
  }
  if (t.size() >= 2 && t[1] == ':') {
    if (t.size() == 2) return {t, ""};
    if (t[2] == '\\') return {t.substr(0, 3), t.substr(3)};
    return {t.substr(0, 2), t.substr(2)};
  }
  if (!t.empty() && t[0] == '\\') return {"\\", t.substr(1)};
  return {"", t};
}

}  // namespace

std::string normalize_win32_path(std::string_view text) {
  std::string t(text);
  std::ranges::replace(t, '/', '\\');
  const Split s = split_prefix(t);
  const bool rooted = !s.prefix.empty() && s.prefix.back() == '\\';
  std::vector<std::string> stack;
  std::size_t start = 0;
  while (start <= s.rest.size()) {
    auto end = s.rest.find('\\', start);
    if (end == std::string::npos) end = s.rest.size();
    const std::string part = s.rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!stack.empty() && stack.back() != "..")
        stack.pop_back();
      else if (!rooted)
        stack.push_back("..");
      continue;
    }
    stack.push_back(part);
  }
  if (stack.empty()) return s.prefix.empty() ? "." : s.prefix;
  std::string out = s.prefix;
  for (std::size_t i = 0; i < stack.size(); ++i) out += (i ? "\\" : "") + stack[i];
  return out;
}

std::string win32_join(std::string_view base, std::string_view tail) {
  return normalize_win32_path(std::string(base) + "\\" + std::string(tail));
}

std::string win32_dirname(std::string_view path) {
  std::string p = normalize_win32_path(path);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  const auto at = p.rfind('\\');
  if (at == std::string::npos) return ".";
  if (at == 0) return "\\";
  if (at == 2 && p[1] == ':') return p.substr(0, 2) + "\\";
  return p.substr(0, at);
}

bool is_windows_shim_str(std::string_view text) {
  return text.size() >= 4 && (lower(text.substr(text.size() - 4)) == ".cmd" ||
                              lower(text.substr(text.size() - 4)) == ".bat");
}

bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle) {
  return lower(haystack).find(lower(needle)) != std::string::npos;
}

namespace {

std::optional<std::string> direct_target(const std::string& shim, const std::string& text) {
  const std::string dir = win32_dirname(shim);
  std::vector<std::string> candidates;
  std::size_t pos = 0;
  for (;;) {
    const auto open = text.find('"', pos);
    if (open == std::string::npos) break;
    const auto close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string segment = text.substr(open + 1, close - open - 1);
    pos = close + 1;
    if (!contains_ignore_ascii_case(segment, "%dp0%") &&
        !contains_ignore_ascii_case(segment, "%~dp0"))
      continue;
    std::string expanded;
    for (std::size_t i = 0; i < segment.size();) {
      const std::string five = lower(segment.substr(i, 5));
      if (five == "%dp0%" || five == "%~dp0") {
        expanded += dir + "\\";
        i += 5;
      } else {
        expanded += segment[i++];
      }
    }
    const std::string candidate = normalize_win32_path(expanded);
    if (std::ranges::none_of(candidates,
                             [&](const std::string& c) { return lower(c) == lower(candidate); }))
      candidates.push_back(candidate);
  }
  std::vector<std::string> scripts, programs;
  for (const auto& c : candidates) {
    if (ends_with_ci(c, ".js") || ends_with_ci(c, ".cjs") || ends_with_ci(c, ".mjs"))
      scripts.push_back(c);
    const bool runtime =
        lower(c) == "node.exe" || ends_with_ci(c, "\\node.exe") || ends_with_ci(c, "/node.exe");
    if ((ends_with_ci(c, ".exe") || ends_with_ci(c, ".com")) && !runtime) programs.push_back(c);
  }
  if (scripts.size() == 1 && programs.empty()) return scripts[0];
  if (scripts.empty() && programs.size() == 1) return programs[0];
  return std::nullopt;
}

std::optional<std::string> chained(std::string_view text) {
  const auto b = text.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return std::nullopt;
  text = text.substr(b, text.find_last_not_of(" \t\r\n\f\v") + 1 - b);
  if (!text.starts_with("@\"") || text.size() < 8 || lower(text.substr(2, 5)) != "%~dp0")
    return std::nullopt;
  if (text[7] != '\\' && text[7] != '/') return std::nullopt;
  const auto close = text.find('"', 8);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view r = text.substr(8, close - 8);
  std::string_view tail = text.substr(close + 1);
  while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) tail.remove_prefix(1);
  while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\t')) tail.remove_suffix(1);
  if (tail != "%*") return std::nullopt;
  if (r.empty() || r.front() == '/' || r.front() == '\\' || !is_windows_shim_str(r))
    return std::nullopt;
  if (r.find_first_of(std::string_view("\0\n\r!\"%*:<>?^|", 13)) != std::string_view::npos)
    return std::nullopt;
  return std::string(r);
}

}  // namespace

std::optional<std::string> unwrapped_target_path(std::string_view shim, const ShimFiles& files) {
  const auto slash = shim.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? shim : shim.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string ext = lower(name.substr(dot + 1));
  if (ext != "cmd" && ext != "bat") return std::nullopt;
  std::string current = normalize_win32_path(shim);
  std::set<std::string> visited{lower(current)};
  for (int hops = 0;; ++hops) {
    auto text = files.read ? files.read(current) : std::nullopt;
    if (!text) return std::nullopt;
    if (text->find("%*") != std::string::npos)
      if (auto target = direct_target(current, *text)) return target;
    auto r = chained(*text);
    if (!r) return std::nullopt;
    const std::string next = win32_join(win32_dirname(current), *r);
    if (hops == 3 || visited.contains(lower(next)) || !files.is_file || !files.is_file(next))
      return std::nullopt;
    visited.insert(lower(next));
    current = next;
  }
}

}  // namespace tarv::providers
