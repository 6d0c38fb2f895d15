#pragma once
// The desktop's record of one launch recipe, as the window, the command
// palette and the settings window use it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/protocol/launcher.hpp"

namespace tarv::api {

struct Launcher {
  std::string id;
  std::string title;
  std::string command;
  std::vector<std::string> args;
  std::optional<std::string> executable;   // the resolved program
  std::optional<std::string> provider_id;  // the agent it starts
  std::optional<std::string> mark;         // the launcher's icon
  bool installed = false;
  bool visible = true;
  bool handles_clipboard_images = false;
  bool windows_local_proxy = false;
  bool built_in = false;
  // Made from a definition alone: whether it is installed is not known
  // yet ("launcher.list" says), and `installed` reads false meanwhile.
  bool unchecked = false;

  // A definition knows nothing of the machine: no executable, not
  // installed, unchecked.
  static Launcher from(protocol::LauncherDefinition definition);
  static Launcher from(protocol::LauncherStatus status);

  friend bool operator==(const Launcher&, const Launcher&) = default;
};

// In the order the service listed them.
using Launchers = std::vector<Launcher>;

Launchers launchers_of(protocol::LauncherListResult list);

// The launcher with this id, or null.
const Launcher* find_launcher(std::span<const Launcher> launchers, std::string_view id);

}  // namespace tarv::api
