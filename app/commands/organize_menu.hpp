#pragma once
// The session menu's organize entries as the sidebar's own actions: what
// an `Organize` command changes, and the remind-later choices offered now.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/menu.hpp"
#include "sidebar/organize.hpp"

namespace tarv::app::commands {

// The change an `Organize` command carries; an unknown change or reminder
// value puts the session back rather than guessing at a stash.
organize::OrganizeAction organize_action(const Organize& command);
// The command that carries an action for a run.
Organize organize_command(const std::string& launch, const organize::OrganizeAction& action);

// One bell entry per offered choice, in order, each hiding the run until
// that time.
std::vector<Entry> remind_entries(std::span<const organize::Remind> offered, std::int64_t now,
                                  const std::string& launch);

}  // namespace tarv::app::commands
