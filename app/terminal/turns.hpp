#pragma once
// Turn markers: a prompt the user submitted to an agent, and where each
// such prompt stands in the terminal's text. The agent may wrap, indent or
// frame a prompt when it echoes it, so prompts are matched on a key that
// leaves out white space, prompt marks and box drawing.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::app::terminal::turns {

inline constexpr std::size_t key_chars = 24;
inline constexpr std::size_t label_chars = 200;

// White space, prompt and quote marks, left block elements and box drawing.
bool decoration(char32_t c);

struct Turn {
  std::string key;    // at most 24 characters, no white space or box drawing
  std::string label;  // the first non-blank line, at most 200 characters
  // None when the prompt leaves no key (only marks and white space).
  static std::optional<Turn> from_prompt(std::string_view text);
  friend bool operator==(const Turn&, const Turn&) = default;
};

// One entry per turn: the index of the line it was found on, or none.
// Found lines strictly increase with the turns' order.
std::vector<std::optional<std::size_t>> locate(std::span<const std::string> lines,
                                               std::span<const Turn> turns);

// Whether the end of `typed` shows on `lines` (decoration left out on both
// sides). Text typed at a prompt that does not echo it, a password, never
// shows, so it must never be kept as a prompt.
bool shown(std::string_view typed, std::span<const std::string> lines);

}  // namespace tarv::app::terminal::turns
