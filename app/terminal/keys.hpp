#pragma once
// The keyboard side of the terminal view, as pure functions: which engine
// key a key name stands for, the fixed line-editing bytes, and the prompt
// draft the view keeps while the user types (so a submitted prompt can be
// named for the session's turn log).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarv/ui/keystroke.hpp"

namespace tarv::app::terminal {

// Named keys ("up", "enter", "f5", ...) to the engine's key codes.
std::optional<std::uint32_t> key_code(std::string_view name);
// One-character names to the physical key carrying the character; "space"
// to Space; anything else to Unidentified (0).
std::uint32_t printable_code(std::string_view name);
// Fixed bytes for line editing (Ctrl-Left as "cmd-left", Alt-Left ...).
std::optional<std::string> edit_key(const ui::Keystroke& k);

// Windows-style key records. A program may switch the terminal into this
// input mode (ESC [ ? 9001 h, off with ... l) and then expects Enter and
// Escape as key records: ESC [ Vk ; Sc ; Uc ; Kd ; Cs ; Rc _ (virtual key,
// scan code, character, key down, control-key state, repeat count).
namespace win32 {

// Follows the mode from the program's output. Only the exact 8-byte
// sequences count (a combined list such as ?9001;1004h does not), and a
// sequence split between two chunks is still found.
class Watcher {
 public:
  // Sees output bytes before they are written to the emulator.
  void watch(std::span<const std::uint8_t> chunk);
  bool enabled() const { return enabled_; }

 private:
  std::string tail_;  // the last (at most 7) bytes seen
  bool enabled_ = false;
};

// Enter and Escape as a key-down record followed by a key-up record.
std::string enter(bool shift, bool control, bool alt);
std::string escape(bool shift, bool control, bool alt);

}  // namespace win32

// Modifier bits the key encoder takes.
inline constexpr std::uint16_t mod_shift = 1, mod_control = 2, mod_alt = 4;

// What is known of the prompt being typed.
struct PromptDraft {
  std::string text;
  // `text` equals what the program's input line holds; editing the view
  // cannot follow (cursor moves, completion, history) clears it.
  bool exact = true;

  void track(const ui::Keystroke& k);
  // Text committed to the terminal (typed or pasted).
  void append(std::string_view committed) { text += committed; }
  void clear() {
    text.clear();
    exact = true;
  }
  // Forget everything typed while the program reads a secret (echo off):
  // a password must never become a prompt label.
  void forget_secret() {
    text.clear();
    exact = false;
  }
  // A lone digit 1-9 typed into an empty prompt picks one of several
  // numbered options.
  bool answers_choice(std::string_view committed) const {
    return text.empty() && committed.size() == 1 && committed[0] >= '1' && committed[0] <= '9';
  }
};

struct Submitted {
  std::string text;
  bool prompt = false;  // a prompt for the agent (not a slash command, not blank)
  friend bool operator==(const Submitted&, const Submitted&) = default;
};

// The prompt capture at Enter. An exact draft is taken as it stands;
// otherwise the cursor's screen line (`cursor_line`, may be empty) is
// taken, never counting as a prompt. While the program reads a password
// (`password_input`) nothing is captured at all.
Submitted submitted(bool exact, const std::string& draft, std::string_view cursor_line,
                    bool password_input);

}  // namespace tarv::app::terminal
