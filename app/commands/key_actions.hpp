#pragma once
// What each action of the key map does in the workspace window. Most
// actions build a window command; the rest act on the window directly
// (the palette's own toggles, stepping through sessions, the font size)
// or belong to the window frame, which the shell's window commands answer.

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "palette/command.hpp"

namespace tarv::app::commands {

enum class Direct : unsigned char {
  // The palette opens in that mode, or closes when it is open in it.
  PaletteGeneral,
  PaletteFileName,
  PaletteFileText,
  // The settings page closes when shown, else `OpenSettings` runs.
  SettingsToggle,
  // The focused pane closes while the project has panes; else the window.
  CloseFocused,
  SessionMenu,
  NavigateBack,
  NavigateForward,
  NextSession,
  PreviousSession,
  FontLarger,
  FontSmaller,
  FontReset,
  // Answered by the window frame (quit, minimise, full screen, updates).
  Frame,
};

// Jumps to the nth session of the current project (0-based).
struct SelectNth {
  std::size_t index = 0;
  friend bool operator==(const SelectNth&, const SelectNth&) = default;
};

using KeyEffect = std::variant<Command, Direct, SelectNth>;

// The effect of a registered action, or none for a name the window does
// not know.
std::optional<KeyEffect> key_effect(std::string_view action);

}  // namespace tarv::app::commands
