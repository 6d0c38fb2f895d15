#pragma once
// A command the settings scene hands to a new shell for the user to read
// and run: typed, never submitted. Whatever the service reported, no
// control character survives, so nothing in the text can press Enter, end
// a bracketed paste or steer the terminal.

#include <string>
#include <string_view>

namespace tarv::app::integrations {

// The command without C0 and C1 control characters and DEL; a tab becomes
// a space. Invalid UTF-8 is left to the terminal's own input path.
std::string reviewable_command(std::string_view command);

}  // namespace tarv::app::integrations
