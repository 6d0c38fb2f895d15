#include "terminal/turns.hpp"

#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app::terminal::turns {

namespace {

bool box_drawing(char32_t c) { return c >= 0x2500 && c <= 0x257F; }

bool decoration_or_gap(char32_t c) { return text::is_white_space(c) || box_drawing(c); }

// Leading decoration skipped, then white space and box drawing removed.
std::u32string normalised(std::u32string_view s) {
  std::size_t i = 0;
  while (i < s.size() && decoration(s[i])) ++i;
  std::u32string out;
  for (; i < s.size(); ++i)
    if (!decoration_or_gap(s[i])) out.push_back(s[i]);
  return out;
}

std::u32string_view trimmed(std::u32string_view line) {
  while (!line.empty() && decoration(line.front())) line.remove_prefix(1);
  while (!line.empty() && decoration(line.back())) line.remove_suffix(1);
  return line;
}

// A key of more than 3 characters is found where it starts a line, or
// spreads over up to six consecutive non-empty lines that lie wholly
// inside it but the last (a wrapped prompt); a short key only matches an
// equal line.
bool matches_at(const std::vector<std::u32string>& lines, std::size_t i, std::u32string_view key) {
  if (key.size() <= 3) return lines[i] == key;
  std::size_t at = 0;
  for (std::size_t j = i; j < lines.size() && j < i + 6; ++j) {
    const std::u32string_view line = lines[j];
    if (line.empty()) return false;
    const std::u32string_view rest = key.substr(at);
    if (line.size() >= rest.size()) return line.substr(0, rest.size()) == rest;
    if (rest.substr(0, line.size()) != line) return false;
    at += line.size();
  }
  return false;
}

}  // namespace

bool decoration(char32_t c) {
  return text::is_white_space(c) || c == U'>' || c == U'|' || c == 0xBB || c == 0x203A ||
         c == 0x276F || (c >= 0x258C && c <= 0x258F) || box_drawing(c);
}

std::optional<Turn> Turn::from_prompt(std::string_view text) {
  const std::u32string all = text::decode_utf8(text);
  std::u32string key = normalised(all);
  if (key.size() > key_chars) key.resize(key_chars);
  if (key.empty()) return std::nullopt;
  std::u32string_view rest = all;
  while (!rest.empty()) {
    const auto end = rest.find(U'\n');
    std::u32string_view line = rest.substr(0, end);
    rest = end == std::u32string_view::npos ? std::u32string_view{} : rest.substr(end + 1);
    if (auto label = trimmed(line); !label.empty())
      return Turn{text::encode_utf8(key), text::encode_utf8(label.substr(0, label_chars))};
  }
  return std::nullopt;
}

std::vector<std::optional<std::size_t>> locate(std::span<const std::string> lines,
                                               std::span<const Turn> turns) {
  std::vector<std::u32string> normal;
  normal.reserve(lines.size());
  for (const auto& line : lines) normal.push_back(normalised(text::decode_utf8(line)));
  std::vector<std::optional<std::size_t>> out;
  out.reserve(turns.size());
  std::size_t cursor = 0;
  for (const Turn& turn : turns) {
    const std::u32string key = text::decode_utf8(turn.key);
    std::optional<std::size_t> found;
    for (std::size_t i = cursor; i < normal.size() && !found; ++i)
      if (matches_at(normal, i, key)) found = i;
    if (found) cursor = *found + 1;
    out.push_back(found);
  }
  return out;
}

namespace {

std::u32string without_decoration(std::string_view text) {
  std::u32string out;
  for (char32_t c : text::decode_utf8(text))
    if (!decoration(c)) out.push_back(c);
  return out;
}

}  // namespace

bool shown(std::string_view typed, std::span<const std::string> lines) {
  // The last few characters: an agent may wrap or frame the start of a long
  // prompt differently, but the end of what was typed sits by the cursor.
  constexpr std::size_t tail_chars = 8;
  std::u32string want = without_decoration(typed);
  if (want.size() > tail_chars) want.erase(0, want.size() - tail_chars);
  if (want.empty()) return true;
  std::u32string seen;
  for (const auto& line : lines) seen += without_decoration(line);
  return seen.find(want) != std::u32string::npos;
}

}  // namespace tarv::app::terminal::turns
