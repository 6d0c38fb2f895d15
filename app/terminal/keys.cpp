/*
 * Translates keystrokes into key codes or edit sequences, and follows what the user is typing so a
 * submitted line can be recovered. The draft tracker edits its own copy of the line and clears its
 * exact flag when a key may change the real line in a way it cannot follow; the submission step
 * then falls back to the line at the cursor. A separate part watches output for the Win32 input
 * mode being switched on or off, and builds Enter and Escape as key records for that mode.
 */
#include "terminal/keys.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::app::terminal {

// Names are matched exactly and in lower case; anything outside the table and f1 to f12 gives
// none.
std::optional<std::uint32_t> key_code(std::string_view name) {
  struct Named {
    std::string_view name;
    std::uint32_t code;
  };
  static constexpr Named table[] = {
      {"up", VIRAREZ_KEYCODE_ARROW_UP},
      {"down", VIRAREZ_KEYCODE_ARROW_DOWN},
      {"left", VIRAREZ_KEYCODE_ARROW_LEFT},
      {"right", VIRAREZ_KEYCODE_ARROW_RIGHT},
      {"home", VIRAREZ_KEYCODE_HOME},
      {"end", VIRAREZ_KEYCODE_END},
      {"pageup", VIRAREZ_KEYCODE_PAGE_UP},
      {"pagedown", VIRAREZ_KEYCODE_PAGE_DOWN},
      {"insert", VIRAREZ_KEYCODE_INSERT},
      {"delete", VIRAREZ_KEYCODE_DELETE},
      {"backspace", VIRAREZ_KEYCODE_BACKSPACE},
      {"enter", VIRAREZ_KEYCODE_ENTER},
      {"tab", VIRAREZ_KEYCODE_TAB},
      {"escape", VIRAREZ_KEYCODE_ESCAPE},
  };
  for (const auto& n : table)
    if (n.name == name) return n.code;
  if (name.size() >= 2 && name[0] == 'f') {
    std::string_view digits = name.substr(1);
    // from_chars does not accept a leading plus, so it is removed here: "f+5" reads as F5. The end
    // check below rejects trailing characters, as in "f1x".
    if (digits.front() == '+') digits.remove_prefix(1);
    unsigned number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
        number >= 1 && number <= 12)
      return VIRAREZ_KEYCODE_F1 + (number - 1);
  }
  return std::nullopt;
}

// Both characters of a punctuation key on a US layout give the same code, so '<' and ',' are one
// key. Upper-case letters, shifted digits such as '!' and characters of more than one byte are
// unidentified.
std::uint32_t printable_code(std::string_view name) {
  if (name == "space") return VIRAREZ_KEYCODE_SPACE;
  if (name.size() != 1) return VIRAREZ_KEYCODE_UNIDENTIFIED;
  const char c = name[0];
  if (c >= 'a' && c <= 'z') return VIRAREZ_KEYCODE_A + std::uint32_t(c - 'a');
  if (c >= '0' && c <= '9') return VIRAREZ_KEYCODE_DIGIT_0 + std::uint32_t(c - '0');
  switch (c) {
    case '`':
    case '~': return VIRAREZ_KEYCODE_BACKQUOTE;
    case '\\':
    case '|': return VIRAREZ_KEYCODE_BACKSLASH;
    case '[': return VIRAREZ_KEYCODE_BRACKET_LEFT;
    case ']': return VIRAREZ_KEYCODE_BRACKET_RIGHT;
    case ',':
    case '<': return VIRAREZ_KEYCODE_COMMA;
    case '=':
    case '+': return VIRAREZ_KEYCODE_EQUAL;
    case '-':
    case '_': return VIRAREZ_KEYCODE_MINUS;
    case '.':
    case '>': return VIRAREZ_KEYCODE_PERIOD;
    case '\'':
    case '"': return VIRAREZ_KEYCODE_QUOTE;
    case ';':
    case ':': return VIRAREZ_KEYCODE_SEMICOLON;
    case '/':
    case '?': return VIRAREZ_KEYCODE_SLASH;
    default: return VIRAREZ_KEYCODE_UNIDENTIFIED;
  }
}

std::optional<std::string> edit_key(const ui::Keystroke& k) {
  const auto& m = k.modifiers;
  // With any of these held the key is not one of the edits below, and the caller gets none.
  if (m.control || m.shift || m.function) return std::nullopt;
  // The primary modifier here is Ctrl: Ctrl+Left and Ctrl+Right move by
  // word as xterm's modified cursor keys say it, and Ctrl+Backspace rubs
  // out the word before the cursor (^W, which shells and line editors
  // take as that by default).
  if (m.platform && !m.alt) {
    if (k.key == "left") return std::string("\x1b[1;5D");
    if (k.key == "right") return std::string("\x1b[1;5C");
    if (k.key == "backspace") return std::string("\x17");
  }
  if (m.alt && !m.platform) {
    // The literal is split because a hex escape takes every hex digit after it: "\x1bb" would be
    // read as one oversized escape instead of ESC and 'b'. The 'f' below has the same problem.
    if (k.key == "left")
      return std::string(
          "\x1b"
          "b");
    if (k.key == "right")
      return std::string(
          "\x1b"
          "f");
  }
  return std::nullopt;
}

namespace {
void pop_last_character(std::string& s) {
  if (s.empty()) return;
  // UTF-8 continuation bytes have the form 10xxxxxx, so stepping back over them finds the lead
  // byte. A two-byte "é" is then removed whole rather than leaving half a character.
  std::size_t at = s.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  s.erase(at);
}

// What ^W rubs out: the white space before the cursor, then the word.
void pop_last_word(std::string& s) {
  // "git commit  " becomes "git ": the space before the removed word stays.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (!s.empty() && space(s.back())) s.pop_back();
  while (!s.empty() && !space(s.back())) s.pop_back();
}
}  // namespace

// Handles only keys that edit, move or may replace the line; printable characters and a plain
// Enter match no branch and leave the draft alone.
void PromptDraft::track(const ui::Keystroke& k) {
  const auto& m = k.modifiers;
  const std::string& n = k.key;
  if (m.control && (n == "a" || n == "b" || n == "e" || n == "f")) {
    // Moving the cursor in an empty draft changes nothing, but in a filled one later typing may
    // land anywhere, while the draft only edits at its end.
    if (!text.empty()) exact = false;
  } else if (m.control && (n == "c" || n == "u")) {
    clear();
  } else if (m.control && (n == "k" || n == "w")) {
    exact = false;
  } else if (n == "up" || n == "down") {
    // On an empty line these keys may recall history, which would put text on the line that the
    // draft never saw.
    if (text.empty()) exact = false;
  } else if (n == "tab") {
    // Completion may insert text that was not typed.
    exact = false;
  } else if (n == "left" || n == "right" || n == "home" || n == "end" || n == "escape") {
    if (!text.empty()) exact = false;
  } else if (n == "enter" && (m.alt || m.shift)) {
    text.push_back('\n');
  } else if (n == "backspace") {
    // The platform modifier matches the ^W that edit_key gives for this key, so the draft loses a
    // word as the shell's line does.
    if (m.platform)
      pop_last_word(text);
    else if (m.control || m.alt)
      exact = false;
    else
      pop_last_character(text);
  }
}

Submitted submitted(bool exact, const std::string& draft, std::string_view cursor_line,
                    bool password_input) {
  // Nothing is returned for password input, neither the draft nor the cursor line, so the secret
  // goes no further from here.
  if (password_input) return {};
  const std::string_view trimmed = text::trim_white_space(draft);
  if (exact && !trimmed.empty()) {
    Submitted out{draft, false};
    // Decoration typed before the words ("> ", bullets) is no part of the
    // test; a slash command is no prompt.
    std::u32string rest = text::decode_utf8(trimmed);
    std::size_t at = 0;
    // Above ASCII everything counts as a word character except white space and these punctuation
    // ranges, so a prompt in another script is recognised while a bullet such as U+2022 is
    // skipped.
    auto is_alnum = [](char32_t c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
             (c >= 0x80 && !text::is_white_space(c) && !(c >= 0x2000 && c <= 0x206F) &&
              !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFF00 && c <= 0xFF0F));
    };
    while (at < rest.size() && rest[at] != U'/' && !is_alnum(rest[at])) ++at;
    while (at < rest.size() && text::is_white_space(rest[at])) ++at;
    out.prompt = at < rest.size() && rest[at] != U'/';
    return out;
  }
  // An inexact or blank draft gives way to the line on screen, which is never marked as a prompt.
  return {std::string(cursor_line), false};
}

namespace win32 {
namespace {

constexpr std::string_view set_mode = "\x1b[?9001h", reset_mode = "\x1b[?9001l";
// Both sequences are 8 bytes long, so 7 bytes is the most that can be left over from an unfinished
// one.
constexpr std::size_t keep = set_mode.size() - 1;

// Where the later of the two sequences says the mode stands, if either
// occurs in `bytes`. Both begin with ESC: only the places of an ESC are
// compared, from the end back (a screenful of text has none).
std::optional<bool> last_mode(std::string_view bytes) {
  for (std::size_t end = bytes.size(); end > 0;) {
    const void* at = ::memrchr(bytes.data(), 0x1B, end);
    if (!at) return std::nullopt;
    const std::size_t i = std::size_t(static_cast<const char*>(at) - bytes.data());
    const std::string_view from = bytes.substr(i);
    if (from.starts_with(set_mode)) return true;
    if (from.starts_with(reset_mode)) return false;
    // The next search covers only the bytes before this ESC, so the loop moves towards the front
    // and ends.
    end = i;
  }
  return std::nullopt;
}

// Enter pressed without modifiers is ESC followed by "[13;28;13;1;0;1_"; the final 1 is the repeat
// count.
std::string record(int vk, int scan, int ch, bool down, unsigned state) {
  return "\x1b[" + std::to_string(vk) + ";" + std::to_string(scan) + ";" + std::to_string(ch) +
         ";" + (down ? "1" : "0") + ";" + std::to_string(state) + ";1_";
}

// The flags combine by OR: Shift with Control gives 0x18, written as 24 in the record.
unsigned control_state(bool shift, bool control, bool alt) {
  return (shift ? 0x10u : 0u) | (control ? 0x08u : 0u) | (alt ? 0x02u : 0u);
}

std::string press_and_release(int vk, int scan, int ch, unsigned state) {
  return record(vk, scan, ch, true, state) + record(vk, scan, ch, false, state);
}

}  // namespace

void Watcher::watch(std::span<const std::uint8_t> chunk) {
  const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  // The window joins the previous chunk's tail to the start of this one. If one chunk ends in ESC
  // "[?90" and the next begins "01h", only the window holds the whole sequence.
  std::string window = std::exchange(tail_, std::string());
  window.append(bytes.substr(0, std::min(bytes.size(), keep)));
  // A sequence wholly inside this chunk comes after one that straddles its start, so it decides
  // first.
  if (auto mode = last_mode(bytes))
    enabled_ = *mode;
  else if (auto straddling = last_mode(window))
    enabled_ = *straddling;
  // A chunk shorter than the tail takes its new tail from the window, which still holds the older
  // bytes. A sequence spread over three or more small chunks is therefore found too.
  const std::string_view from = bytes.size() >= keep ? bytes : std::string_view(window);
  tail_ = std::string(from.substr(from.size() - std::min(from.size(), keep)));
}

std::string enter(bool shift, bool control, bool alt) {
  // Control turns the character into a line feed, 10, while the key and scan codes stay those of
  // Enter.
  return press_and_release(13, 28, control ? 10 : 13, control_state(shift, control, alt));
}

std::string escape(bool shift, bool control, bool alt) {
  return press_and_release(27, 1, 27, control_state(shift, control, alt));
}

}  // namespace win32

}  // namespace tarv::app::terminal
