#pragma once
// The entries the terminal menu offers for the link under the pointer: a
// URL opened or copied, a local path shown in the files panel (the same way
// as a click on it: the run selected, the path taken relative to its own
// folder), in the file manager or copied; each runs a window command.

#include <functional>
#include <string>

#include "commands/terminal_menu.hpp"
#include "palette/command.hpp"
#include "terminal/link_resolve.hpp"

namespace tarv::app::commands {

TerminalMenuLink link_entries(const std::string& launch, const terminal::links::TerminalLink& link,
                              const std::function<void(Command)>& run);

}  // namespace tarv::app::commands
