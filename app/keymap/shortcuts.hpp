#pragma once
// The desktop's actions and the table of shortcuts the user can rebind.
// Keystrokes are in the UI layer's text form ("cmd-shift-f"); the layer maps
// "cmd" to the Linux chords.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::keymap {

struct Shortcut {
  std::string_view id;     // key of the override map
  std::string_view title;  // menus, the settings list, conflict messages
  std::vector<std::string_view> defaults;
  std::string_view action;  // registered action name
  int group = 0;            // section of the settings list
};

// The 36 rebindable rows in their fixed order.
std::span<const Shortcut> shortcuts();
const Shortcut* find_shortcut(std::string_view id);

// Every action the desktop registers: the table's and the ones carried only
// by menus, buttons or the fixed session-jump keys.
std::vector<std::string> action_names();

// "tarv::SelectSession{n}" for n in 1..9.
std::string select_session_action(int n);

struct FixedKeys {
  std::string_view description;
  std::vector<std::string_view> keystrokes;
};
// Keys no shortcut can take: the session jumps and the terminal's own keys.
std::span<const FixedKeys> fixed_on();

}  // namespace tarv::keymap
