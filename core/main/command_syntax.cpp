#include "command_syntax.hpp"

#include <algorithm>
#include <array>

namespace tarv::core_main {

namespace {

struct Syntax {
  std::string_view command;
  std::string_view usage;
  std::size_t operands;                       // at most, right after the command
  std::span<const std::string_view> options;  // each takes a value
  bool program_after_separator = false;       // "--" then a program and its arguments
};

constexpr std::array<std::string_view, 1> data_dir_only{"--data-dir"};
constexpr std::array<std::string_view, 2> serve_options{"--data-dir", "--log"};
constexpr std::array<std::string_view, 5> open_options{"--data-dir", "--cwd", "--title", "--caller",
                                                       "--request-id"};
constexpr std::array<std::string_view, 3> stop_options{"--data-dir", "--caller", "--request-id"};
constexpr std::array<std::string_view, 2> receipt_options{"--data-dir", "--caller"};

constexpr Syntax syntaxes[] = {
    {"serve", "serve [--data-dir DIR] [--log FILE]", 0, serve_options},
    {"connect", "connect [--data-dir DIR]  (stdio framed bridge)", 0, data_dir_only},
    {"list", "list [--data-dir DIR]", 0, data_dir_only},
    {"open",
     "open [--data-dir DIR] --cwd DIR [--title TITLE] [--caller ID] [--request-id ID] -- "
     "EXECUTABLE [ARGS...]",
     0, open_options, true},
    {"read", "read LAUNCH_ID [--data-dir DIR]", 1, data_dir_only},
    {"stop", "stop LAUNCH_ID [--caller ID] [--request-id ID] [--data-dir DIR]", 1, stop_options},
    {"receipt", "receipt REQUEST_ID [--caller ID] [--data-dir DIR]", 1, receipt_options},
    {"rpc", "rpc METHOD [JSON] [--data-dir DIR]", 2, data_dir_only},
};

std::string usage_of(const Syntax& syntax) {
  return "Usage: tarv-core " + std::string(syntax.usage) + "\n";
}

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

CommandLineCheck misuse(const Syntax& syntax, std::string reason) {
  return {CommandLineCheck::Kind::misuse, std::move(reason) + "\n" + usage_of(syntax)};
}

}  // namespace

CommandLineCheck check_command_line(std::span<const std::string> args) {
  if (args.empty()) return {};
  const auto found = std::ranges::find(syntaxes, args.front(), &Syntax::command);
  if (found == std::end(syntaxes)) return {};
  const Syntax& syntax = *found;
  std::span<const std::string> own = args.subspan(1);
  if (syntax.program_after_separator) {
    const auto separator = std::ranges::find(own, "--");
    own = own.first(static_cast<std::size_t>(separator - own.begin()));
  }
  if (std::ranges::any_of(own, is_help)) return {CommandLineCheck::Kind::help, usage_of(syntax)};

  // Operands come first and never look like options; an argument that
  // does is checked as one, so a stray flag is refused, not taken as an id.
  std::size_t at = 0;
  while (at < own.size() && at < syntax.operands && !own[at].starts_with("--")) ++at;
  while (at < own.size()) {
    const std::string& arg = own[at];
    if (!arg.starts_with("--")) return misuse(syntax, "unexpected argument " + arg);
    if (std::ranges::find(syntax.options, std::string_view(arg)) == syntax.options.end())
      return misuse(syntax, "unknown option " + arg);
    // A known option given last has no value and counts as absent, as the
    // option look-up has it.
    at += 2;
  }
  return {};
}

}  // namespace tarv::core_main
