#pragma once
// Small stateless helpers where the desktop meets the operating system:
// where the service executable lives, which shell to use and how to hand
// it a command line, private files, and paths as display text.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarv::platform {

// The service executable for a desktop executable: "tarv-core" beside it,
// canonical (links resolved) when it exists; the bare sibling path
// otherwise, untested. A failure to canonicalise is the error.
std::expected<std::filesystem::path, std::error_code> core_executable(
    const std::filesystem::path& desktop_executable);

// $SHELL when it is set, not empty and absolute; otherwise "/bin/sh".
std::string default_shell();
std::string default_shell_from(const char* shell_env);

struct ShellCommand {
  std::string program;
  std::vector<std::string> args;
};
// An interactive shell that runs `text` as one command line.
ShellCommand shell_command(std::string shell, std::string text);

// A new file readable only by the user, in a directory made private;
// fails when the name already exists.
std::expected<std::filesystem::path, std::error_code> write_private_file(
    const std::filesystem::path& directory, std::string_view name, std::string_view bytes);

// The path as display text, ill-formed UTF-8 replaced by U+FFFD.
std::string strip_verbatim_prefix(std::filesystem::path path);

// Folders inside sandboxed applications' containers are never probed with
// git automatically.
bool skip_passive_git_probe(std::string_view path);

}  // namespace tarv::platform
