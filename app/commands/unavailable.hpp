#pragma once
// Commands whose view or operation this window does not carry yet. Each
// one answers with a text of its own in the status line rather than
// doing nothing; a command leaves this list once its operation is wired.

#include <optional>
#include <string>
#include <string_view>

#include "commands/key_actions.hpp"
#include "palette/command.hpp"

namespace tarv::app::commands {

// The refusal text for a command the window cannot run yet, or none.
std::optional<std::string> unavailable(const Command& command);
std::optional<std::string> unavailable(Direct direct);
std::optional<std::string> unavailable(const SelectNth& jump);
// The same sentence for a menu or view named by its title.
std::string unavailable_text(std::string_view what);

}  // namespace tarv::app::commands
