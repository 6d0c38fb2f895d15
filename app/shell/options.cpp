/*
 * Turns the argument list and an Environment of plain values into Options, a Stop with text to
 * print, or an Error. parse walks the arguments once from left to right and fills in what was not
 * given only afterwards. The data directory is settled first, because the remembered folder comes
 * from the view file inside it. Environment::current gathers the values of the real process, so
 * parse itself depends on nothing but its two parameters.
 */
#include "shell/options.hpp"

#include <cstdlib>
#include <expected>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/platform.hpp"
#include "shell/start_marker.hpp"
#include "shell/view_state.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/version.hpp"

namespace tarv::options {

namespace {

constexpr std::string_view usage =
    "TARV-vezu native CLI workspace\n"
    "\n"
    "Usage: tarv [--data-dir PATH] [--cwd PATH] [--command EXECUTABLE] [--navigate JSON] [-- ARG "
    "...]\n"
    "\n"
    "The desktop attaches to tarv-core. Closing it leaves core/holder and CLI running.\n"
    "A no-argument launch opens the workspace without starting a CLI.\n"
    "A fresh Velm data directory is used; the old Plosk database is never imported "
    "automatically.\n";

// The argument in double quotes with quotes, backslashes and control
// characters escaped, as the error message shows it.
std::string quote_arg(std::string_view arg) {
  std::string out;
  json::append_quoted(out, arg);
  return out;
}

// A relative path is joined to `base`, or to `fallback` when there is no base: "src" gives
// "/work/src" with the base "/work", and "/tmp/src" without one when the fallback is "/tmp".
std::filesystem::path absolute_from(const std::filesystem::path& p,
                                    const std::optional<std::filesystem::path>& base,
                                    const std::filesystem::path& fallback) {
  if (p.is_absolute()) return p;
  return (base ? *base : fallback) / p;
}

}  // namespace

std::string Error::render() const {
  std::string out = message;
  for (const auto& c : causes) out += ": " + c;
  return out;
}

std::string_view usage_text() { return usage; }

std::string version_text() { return "TARV-vezu " + std::string(tarv::version) + "\n"; }

std::expected<protocol::NavigationTarget, Error> parse_navigation(std::string_view text) {
  auto target = json::from_bytes<protocol::NavigationTarget>(text);
  if (!target) return std::unexpected(Error{"invalid navigation target", {target.error().text()}});
  return std::move(*target);
}

Parsed parse(std::span<const std::string> args, const Environment& env) {
  std::optional<std::string> data_dir, cwd, command;
  std::optional<protocol::NavigationTarget> navigate;
  std::vector<std::string> rest;
  bool launch_requested = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` onto the value it returns, so the loop's own increment then steps past it. The
    // next argument is taken whatever it looks like: in "--cwd --command" the folder is
    // "--command".
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // Takes effect when the walk reaches it: an error further left is reported instead, and
    // nothing to its right is looked at.
    if (a == "-h" || a == "--help") return Stop{std::string(usage)};
    if (a == "-V" || a == "--version") return Stop{version_text()};
    if (a == "--data-dir") {
      data_dir = value();
      if (!data_dir) return Error{"--data-dir needs a path", {}};
    } else if (a == "--cwd") {
      cwd = value();
      if (!cwd) return Error{"--cwd needs a path", {}};
      launch_requested = true;
    } else if (a == "--command") {
      command = value();
      if (!command) return Error{"--command needs an executable", {}};
      launch_requested = true;
    } else if (a == "--navigate") {
      auto text = value();
      if (!text) return Error{"--navigate needs target JSON", {}};
      auto target = parse_navigation(*text);
      if (!target) return std::move(target.error());
      navigate = std::move(*target);
    } else if (a == "--") {
      // Everything after "--" goes to the program untouched, so a "--help" there is not ours. When
      // "--" comes last, the list is empty.
      rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else {
      return Error{"unknown argument " + quote_arg(a) + "\n" + std::string(usage), {}};
    }
  }

  Options out;
  out.args = std::move(rest);
  out.navigate = std::move(navigate);
  out.launch_requested = launch_requested;

  if (data_dir) {
    std::filesystem::path p(*data_dir);
    if (p.is_relative()) {
      // Only a relative path needs the current directory, so an absolute one still works when that
      // cannot be determined.
      if (!env.current_dir) return Error{"cannot determine the current directory", {}};
      p = *env.current_dir / p;
    }
    out.data_dir = p;
  } else {
    out.data_dir = env.default_data_dir;
  }

  // Needs the final data directory, so it cannot move above the block before it. Without a reader
  // the view keeps its defaults and no folder is remembered.
  if (env.view_file) out.view = env.view_file(out.data_dir);
  std::filesystem::path folder;
  if (cwd) {
    folder = *cwd;
  } else if (out.view.state.cwd) {
    // The order is "--cwd", the remembered folder, the current directory, home, the temporary
    // directory. A current directory of "/" is passed over for the next choice, while an explicit
    // "--cwd /" is kept.
    folder = *out.view.state.cwd;
  } else if (env.current_dir && *env.current_dir != env.current_dir->root_path()) {
    folder = *env.current_dir;
  } else if (env.home) {
    folder = *env.home;
  } else {
    folder = env.temp_dir;
  }
  out.cwd = absolute_from(folder, env.current_dir, env.temp_dir);
  out.command = command ? *command : env.default_shell;
  return out;
}

Environment Environment::current() {
  Environment env;
  std::error_code ec;
  // The error_code overloads keep a deleted or unreadable directory from throwing; the current
  // directory then simply stays unset.
  auto cur = std::filesystem::current_path(ec);
  if (!ec) env.current_dir = cur;
  env.home = protocol::home();
  auto tmp = std::filesystem::temp_directory_path(ec);
  env.temp_dir = ec ? std::filesystem::path("/tmp") : tmp;
  env.default_data_dir = protocol::data_dir();
  env.default_shell = platform::default_shell();
  env.view_file = [](const std::filesystem::path& data_dir) {
    return load_view_for_start(data_dir);
  };
  return env;
}

}  // namespace tarv::options
