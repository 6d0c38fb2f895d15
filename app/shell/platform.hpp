#pragma once
// Small stateless helpers where the desktop meets the operating system:
// where the service executable lives, which shell to use and how to hand
// it a command line, which Alt key acts as the terminal's Alt, private
// files, and paths as display text.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tarv/ui/input.hpp"

namespace tarv::ui {
class App;
}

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

// Which Alt keys act as the terminal's Alt (Meta) rather than typing
// characters of their own. `Auto` is resolved before it is answered.
enum class OptionAsAlt : unsigned char { Off, Left, Right, Both, Auto };
// The setting text, matched exactly: "off", "left", "right", "both";
// anything else is automatic.
OptionAsAlt option_as_alt_mode(std::string_view setting);
// Automatic resolves to both: on Linux a layout's third-level key arrives
// as AltGr, which never carries the Alt modifier, so every key that does
// carry it may act as Alt.
OptionAsAlt resolve(OptionAsAlt mode);
// Whether the held side acts as Alt under a mode (neither side: only under
// both).
bool option_is_alt(OptionAsAlt mode, ui::AltSide side);

// The application's keyboard mode, an application global written by the
// settings and read when a key arrives (UI thread only).
struct KeyboardMode {
  OptionAsAlt option_as_alt = OptionAsAlt::Auto;
};
void set_option_as_alt(ui::App& app, std::string_view setting);
bool option_is_alt(ui::App& app, ui::AltSide side);

// A new file readable only by the user, in a directory made private;
// fails when the name already exists.
std::expected<std::filesystem::path, std::error_code> write_private_file(
    const std::filesystem::path& directory, std::string_view name, std::string_view bytes);

// The path as display text, ill-formed UTF-8 replaced by U+FFFD.
std::string strip_verbatim_prefix(std::filesystem::path path);

// Whether this process may use a folder the way a project needs it: list
// and read it, and write in it. `status` is "granted", "denied" (the
// system refused) or "unknown" (missing, not a folder, another error);
// `reason` says which, empty when granted. Touches the file system: run it
// off the UI thread.
struct FolderAccess {
  std::string status;
  std::string reason;
  friend bool operator==(const FolderAccess&, const FolderAccess&) = default;
};
FolderAccess folder_access_status(const std::filesystem::path& folder);

// Folders inside sandboxed applications' private data (Flatpak's
// ~/.var/app, and the container folders of a copied macOS home) are never
// probed with git automatically.
bool skip_passive_git_probe(std::string_view path);

}  // namespace tarv::platform
