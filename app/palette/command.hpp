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
// The next page of a folder's older sessions from the service.
struct LoadMoreFolder {
  std::string folder;
  friend bool operator==(const LoadMoreFolder&, const LoadMoreFolder&) = default;
};
struct RefreshSessions {
  friend bool operator==(const RefreshSessions&, const RefreshSessions&) = default;
};
struct Reconnect {
  friend bool operator==(const Reconnect&, const Reconnect&) = default;
};

// The pane area's commands. Splits with a new session ask for the agent
// first; `SplitWith` splits the selected pane with a session already open.
struct SplitNew {
  bool down = false;
  friend bool operator==(const SplitNew&, const SplitNew&) = default;
};
struct SplitWith {
  std::string launch;
  bool down = false;
  friend bool operator==(const SplitWith&, const SplitWith&) = default;
};
// Closes a pane of the current layout; its session keeps running. An empty
// launch names the focused pane.
struct ClosePane {
  std::string launch;
  friend bool operator==(const ClosePane&, const ClosePane&) = default;
};
struct ZoomPane {
  friend bool operator==(const ZoomPane&, const ZoomPane&) = default;
};
enum class PaneDirection : unsigned char { Left, Right, Up, Down };
struct FocusPane {
  PaneDirection direction = PaneDirection::Left;
  friend bool operator==(const FocusPane&, const FocusPane&) = default;
};
struct ToggleWall {
  friend bool operator==(const ToggleWall&, const ToggleWall&) = default;
};
struct WallAdd {
  std::string launch;
  friend bool operator==(const WallAdd&, const WallAdd&) = default;
};
struct WallRemove {
  std::string launch;
  friend bool operator==(const WallRemove&, const WallRemove&) = default;
};

using Command =
    std::variant<SelectSession, SelectProject, StartSession, NewSession, QuickAccess, StopSession,
                 RestartSession, RenameSession, AddWorkspace, ToggleGroup, ToggleMoreRows,
                 LoadMoreFolder, RefreshSessions, Reconnect, SplitNew, SplitWith, ClosePane,
                 ZoomPane, FocusPane, ToggleWall, WallAdd, WallRemove>;

}  // namespace tarv::app::commands
