#pragma once
// Every user-level operation of the window has one name: a `Command`.
// Palette rows, sidebar rows and key bindings produce one and hand it to
// the root entity's `run_command`. Commands own their payload and are
// plain values, cloned each time a row or a binding runs them.
//
// These are the commands of the window's main road; the families of the
// later desktop subsystems (panes and the wall, files, snippets, menus,
// archive and organize) join the variant with the operations they name.

#include <optional>
#include <string>
#include <variant>

namespace tarv::app::commands {

struct SelectSession {
  std::string launch;
  friend bool operator==(const SelectSession&, const SelectSession&) = default;
};
struct SelectProject {
  std::string project;
  friend bool operator==(const SelectProject&, const SelectProject&) = default;
};
// Starts a session in the current folder: with a launcher's recipe, or the
// window's default command when none.
struct StartSession {
  std::optional<std::string> launcher;
  friend bool operator==(const StartSession&, const StartSession&) = default;
};
// Opens the palette's agents list (a known folder) or asks for a folder.
struct NewSession {
  friend bool operator==(const NewSession&, const NewSession&) = default;
};
struct QuickAccess {
  friend bool operator==(const QuickAccess&, const QuickAccess&) = default;
};
struct StopSession {
  std::string launch;
  friend bool operator==(const StopSession&, const StopSession&) = default;
};
struct RestartSession {
  std::string launch;
  friend bool operator==(const RestartSession&, const RestartSession&) = default;
};
struct RenameSession {
  std::string launch;
  friend bool operator==(const RenameSession&, const RenameSession&) = default;
};
struct AddWorkspace {
  friend bool operator==(const AddWorkspace&, const AddWorkspace&) = default;
};
struct ToggleGroup {
  std::string group;
  friend bool operator==(const ToggleGroup&, const ToggleGroup&) = default;
};
struct ToggleMoreRows {
  std::string group;
  friend bool operator==(const ToggleMoreRows&, const ToggleMoreRows&) = default;
};
struct RefreshSessions {
  friend bool operator==(const RefreshSessions&, const RefreshSessions&) = default;
};
struct Reconnect {
  friend bool operator==(const Reconnect&, const Reconnect&) = default;
};

using Command = std::variant<SelectSession, SelectProject, StartSession, NewSession, QuickAccess,
                             StopSession, RestartSession, RenameSession, AddWorkspace, ToggleGroup,
                             ToggleMoreRows, RefreshSessions, Reconnect>;

}  // namespace tarv::app::commands
