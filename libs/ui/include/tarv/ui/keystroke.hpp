#pragma once
// Keystrokes in the layer's text form ("cmd-shift-f", "ctrl-c", "cmd--")
// and the Linux chords they stand for. The primary modifier "cmd" is Ctrl;
// where a plain Ctrl chord belongs to the terminal, "cmd" adds Shift.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::ui {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;
  bool function = false;
  bool any() const { return control || alt || shift || platform || function; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct Keystroke {
  Modifiers modifiers;
  // Lower-case letters, digits, unshifted punctuation, or a named key:
  // left right up down home end pageup pagedown insert delete backspace tab
  // enter escape space f1..f12; a lone modifier is "alt", "shift", ...
  std::string key;
  // The text the key types, when it types one.
  std::optional<std::string> key_char;
  friend bool operator==(const Keystroke& a, const Keystroke& b) {
    return a.modifiers == b.modifiers && a.key == b.key;
  }
};

struct KeystrokeError {
  std::string code;  // "invalid_keystroke"
  std::string text;
};

std::expected<Keystroke, KeystrokeError> parse_keystroke(std::string_view text);
// Modifiers in the fixed order ctrl, alt, shift, cmd, fn.
std::string format_keystroke(const Keystroke& k);

// A physical key chord on Linux.
struct Chord {
  bool ctrl = false, alt = false, shift = false, super = false;
  std::string key;
  friend bool operator==(const Chord&, const Chord&) = default;
};

Chord chord_for(const Keystroke& k);
// The keystroke a chord stands for, preferring the "cmd" reading.
Keystroke keystroke_for(const Chord& c);
// Text for menus and key caps, e.g. "Ctrl+Shift+T".
std::string chord_label(const Chord& c);

bool is_modifier_key(std::string_view key);

}  // namespace tarv::ui
