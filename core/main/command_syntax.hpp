#pragma once
// What each command word of tarv-core accepts: its operands by position
// right after the word, then options that each take a value. A command line
// is checked against it before anything runs, so a mistyped option never
// acts (a "stop" with a stray flag must not stop a session), and
// "COMMAND --help" shows that command's usage instead of running it.

#include <span>
#include <string>
#include <string_view>

namespace tarv::core_main {

struct CommandLineCheck {
  enum class Kind { run, help, misuse };
  Kind kind = Kind::run;
  // help: the command's usage; misuse: the reason, then the usage.
  std::string text;
};

// The argument list as `run` gets it (the first element is the command).
// Words with no syntax of their own here (help, the hook emitter, the
// holder, unknown words) always run, and report their own errors.
CommandLineCheck check_command_line(std::span<const std::string> args);

}  // namespace tarv::core_main
