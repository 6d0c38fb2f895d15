#pragma once
// Starting programs that outlive the request: the system's handler for a
// file (xdg-open, else gio open) and editors. Children get /dev/null for
// stdio, a session of their own, and a thread that reaps them.

#include <expected>
#include <string>
#include <vector>

namespace tarv::platform {

// Starts argv[0] with the arguments; `env` replaces the environment when
// not empty. A bare name is looked up on the PATH of `env` when given (no
// PATH there: not found), else on the service's own. Does not wait for the
// program.
std::expected<void, std::string> spawn_reaped(const std::vector<std::string>& argv,
                                              const std::vector<std::string>& env = {});

// Whether the system handler may be given this file: not a ".desktop"
// launcher and not an executable regular file, which the handler would run.
bool safe_for_system_handler(const std::string& path);

// Opens the path with the desktop's handler (xdg-open, or gio open when
// xdg-open is missing). Refuses what `safe_for_system_handler` refuses.
std::expected<void, std::string> open_with_system(const std::string& path);

}  // namespace tarv::platform
