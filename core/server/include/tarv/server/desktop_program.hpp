#pragma once
// Where the desktop program is and how the service starts it: the program
// named by TARV_HOST_BUNDLE when that is an executable file, else the one
// the installed desktop entry "tarv.desktop" runs, else "tarv" in the
// folder of the running service. It is started on its own, with
// the service's environment in its environment block (never on its
// command line) and the standard streams on the null device.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/protocol/navigation.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server {

// The desktop program to start; an error only when the service's own
// executable cannot be found.
Result<std::filesystem::path> desktop_program();

// The program of the first "applications/tarv.desktop" in the user's and
// then the system's data folders (XDG_DATA_HOME, else ~/.local/share;
// XDG_DATA_DIRS, else /usr/local/share:/usr/share), the way a desktop
// finds it: none when that entry is hidden, has no Exec line, or its
// program is not an absolute path to an executable file.
std::optional<std::filesystem::path> installed_desktop_program();

// The program of an Exec value: its first word, unquoted.
std::optional<std::string> exec_program(std::string_view exec);

// The environment entries ("NAME=VALUE") the desktop gets, in the order
// given: entries with an empty name, a name starting with "__CF" or
// "XPC_", a name holding "=", a line feed or a carriage return, a value
// holding a line feed or carriage return, or a value over 16,384 bytes
// are left out, and so is any entry that would take the running total of
// name + 1 + value lengths over 131,072 bytes.
std::vector<std::string> desktop_environment(const std::vector<std::string_view>& entries);

// The arguments the desktop is started with: "--data-dir", the data
// directory, and, with a target, "--navigate" and its compact JSON.
std::vector<std::string> desktop_arguments(const std::filesystem::path& data_dir,
                                           const std::optional<protocol::NavigationTarget>& target);

// Starts the desktop program and lets it run on its own. A start failure is
// "desktop_activation_failed" with the cause under it.
Result<void> start_desktop(const std::filesystem::path& data_dir,
                           const std::optional<protocol::NavigationTarget>& target);

}  // namespace tarv::server
