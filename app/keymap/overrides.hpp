#pragma once
// The user's key overrides and the rules that decide whether a keystroke
// may be given to a shortcut. Every refusal is a Chinese sentence shown as
// it stands. All functions here are pure: they take a map and return one.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/ui/keystroke.hpp"

namespace tarv::keymap {

// Shortcut id -> the keystrokes that replace all of its defaults (an empty
// list leaves the row without a key). Ordered by id in byte order.
using Overrides = std::map<std::string, std::vector<std::string>, std::less<>>;

inline constexpr std::string_view keys_file = "desktop-keys.json";

// The keys in force for a shortcut: its override, else its defaults, else
// (an unknown id) none.
std::vector<std::string> keys(const Overrides& map, std::string_view id);
// How a keystroke is shown: the Linux chord ("Ctrl+Shift+T"); a text the
// parser refuses comes back unchanged.
std::string label(std::string_view keystroke);
// The label of the first key in force, or "".
std::string hint(const Overrides& map, std::string_view id);
// "title（hint）", or the bare title when there is no hint.
std::string titled(std::string_view title, const Overrides& map, std::string_view id);

// Modifiers in the order ctrl, alt, shift, cmd, fn, then the key; a text
// the parser refuses comes back unchanged.
std::string normalize(std::string_view keystroke);
// True for keystrokes no shortcut may take: unparseable ones, ones without
// the primary modifier (unless a function key or ctrl with alt), the
// session jumps and the terminal's fixed keys.
bool reserved(std::string_view keystroke);
// Why this keystroke may not go to this shortcut, or nothing.
std::optional<std::string> conflict(const Overrides& map, std::string_view id,
                                    std::string_view keystroke);
std::expected<Overrides, std::string> assign(const Overrides& map, std::string_view id,
                                             std::string_view keystroke);
std::expected<Overrides, std::string> reset(const Overrides& map, std::string_view id);
// The canonical text of a key press, or nothing for a modifier alone.
std::optional<std::string> recorded(const ui::Keystroke& press);

// The overrides file: a JSON object of arrays of strings. Anything else
// reads as no overrides. Members that are not shortcuts or hold a reserved
// key are dropped; when a hand edit gives one key to two shortcuts, the
// member that comes first in the file keeps it and the later one is dropped.
Overrides read_overrides(std::string_view bytes);
// The same, with why a file that is not of that shape was refused.
std::expected<Overrides, std::string> read_overrides_checked(std::string_view bytes);
// Two-space indented, members in byte order, no line end at the end.
std::string write_overrides(const Overrides& map);

}  // namespace tarv::keymap
