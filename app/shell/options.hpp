#pragma once
// The parsed command line of `tarv` and the pure grammar behind it. The
// parser takes what it reads of the process (arguments, current directory,
// home, the remembered folder) as values, so every rule is testable.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "shell/placement.hpp"
#include "shell/settings_file.hpp"
#include "shell/view_state.hpp"
#include "tarv/protocol/navigation.hpp"

namespace tarv::options {

struct Options {
  std::filesystem::path data_dir;
  std::filesystem::path cwd;
  std::string command;
  std::vector<std::string> args;
  std::optional<protocol::NavigationTarget> navigate;
  // "--cwd" or "--command" was given: a session is wanted at start-up.
  bool launch_requested = false;
  // The data directory's view-state file, read once here for the
  // remembered folder and handed on to the window.
  ViewFile view;
  // The window's place, read once by the program before the window opens.
  std::optional<placement::Place> place;
  // The window's files moved aside at start, said once in the window.
  std::vector<settings_file::SetAside> set_aside;
};

// Help or version was printed; the program ends with status 0.
struct Stop {
  std::string output;  // what goes to standard output
};

// A command-line error: the message and its causes, printed joined by ": ".
struct Error {
  std::string message;
  std::vector<std::string> causes;
  std::string render() const;
};

// What the parser reads of the process and the file system.
struct Environment {
  std::optional<std::filesystem::path> current_dir;  // none: it cannot be determined
  std::optional<std::filesystem::path> home;
  std::filesystem::path temp_dir;
  std::filesystem::path default_data_dir;
  std::string default_shell;
  // The view-state file of a data directory (it holds the remembered
  // project folder).
  std::function<ViewFile(const std::filesystem::path& data_dir)> view_file;

  // The real process: its current directory, HOME, the temporary
  // directory, the data directory rule, $SHELL, and "desktop-view.json".
  static Environment current();
};

std::string_view usage_text();
// "TARV-vezu <build version>" and a newline.
std::string version_text();

using Parsed = std::variant<Options, Stop, Error>;

// `args` are the arguments after the program name.
Parsed parse(std::span<const std::string> args, const Environment& env);

// The navigation target of "--navigate": exactly one JSON value, an object
// with the four keys or an array of the four values.
std::expected<protocol::NavigationTarget, Error> parse_navigation(std::string_view text);

}  // namespace tarv::options
