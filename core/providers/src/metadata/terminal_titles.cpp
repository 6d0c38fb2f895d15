#include "tarv/providers/terminal_titles.hpp"

#include <array>

#include "tarv/domain/title_text.hpp"

namespace tarv::providers {

namespace {

std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") + 1 - b);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

template <std::size_t N>
bool any_ignoring_case(std::string_view text, const std::array<std::string_view, N>& list) {
  for (auto g : list)
    if (equals_ignoring_case(text, g)) return true;
  return false;
}

std::optional<std::string> claude(std::string_view t) {
  if (t.size() >= 2 && (t.starts_with("> ") || t.starts_with("* "))) t.remove_prefix(2);
  t = trim(t);
  for (std::string_view g :
       {"Claude Code", "claude agents", "current session", "new session", "untitled session"})
    if (t == g) return std::nullopt;
  constexpr std::string_view suffix = " \xC2\xB7 claude agents";
  if (t.size() >= 17 && t.ends_with(suffix)) return std::nullopt;
  return domain::normalize_title(t);
}

std::optional<std::string> qoder(std::string_view t) {
  constexpr std::array<std::string_view, 4> generic = {"qoder", "qodercli", "qoder cli",
                                                       "qoderwork"};
  t = trim(t);
  bool status = false;
  for (std::string_view mark : {"\xE2\x97\x87", "\xE2\x9C\xA6", "\xE2\x96\xB2"}) {
    if (t.size() > 2 && t.starts_with(mark)) {
      t = trim(t.substr(mark.size()));
      status = true;
      break;
    }
  }
  if (status) {
    if (t.size() > 7) {
      if (t.ends_with(" | Ready"))
        t.remove_suffix(8);
      else if (t.size() >= 10 && t.ends_with(" | Working"))
        t.remove_suffix(10);
      else if (t.size() >= 18 && t.ends_with(" | Action Required"))
        t.remove_suffix(18);
      else
        return domain::normalize_title(t);
      t = trim(t);
    }
  } else if (t.size() > 11 && (t.starts_with("Qoder CLI (") || t.starts_with("QoderWork (")) &&
             t.ends_with(")")) {
    t = trim(t.substr(11, t.size() - 12));
  } else if (t.starts_with("Qoder (")) {
    if (t == "Qoder (") return domain::normalize_title(t);
    if (t.ends_with(")")) t = trim(t.substr(7, t.size() - 8));
  }
  if (any_ignoring_case(t, generic)) return std::nullopt;
  return domain::normalize_title(t);
}

std::optional<std::string> codebuddy(std::string_view t) {
  constexpr std::array<std::string_view, 5> generic = {"/compact", "codebuddy", "(no content)",
                                                       "codebuddy code", "codebuddy agents"};
  t = trim(t);
  if (any_ignoring_case(t, generic)) return std::nullopt;
  constexpr std::string_view suffix = " \xC2\xB7 codebuddy agents";
  if (t.size() >= 20 && t.ends_with(suffix)) return std::nullopt;
  return domain::normalize_title(t);
}

}  // namespace

std::optional<std::string> parse_terminal_title(std::string_view provider, std::string_view title) {
  if (provider == "claude-code") return claude(title);
  if (provider == "qoder") return qoder(title);
  if (provider == "codebuddy") return codebuddy(title);
  return std::nullopt;
}

}  // namespace tarv::providers
