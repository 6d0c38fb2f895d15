#pragma once
// Where and with what program the window opens the shell that an install
// command is typed into: the "terminal" launcher's program when the
// catalogue has one, else the user's shell; in the current folder when it
// is a project (or the window was started for any folder), else the first
// project, else the home folder, else the current folder. With none of
// them nothing is started.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarv/client/launcher.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app::operations {

inline constexpr std::string_view no_install_folder_text = "无法确定安装终端的工作目录，未启动进程";

std::string install_shell_program(std::span<const api::Launcher> launchers, std::string user_shell);

// `current` is empty when it is no valid text; `home` counts only when it
// is valid text. `any_folder`: the window was started for an explicit
// folder or command, which counts as a project.
std::optional<std::string> setup_shell_cwd(bool any_folder, std::string_view current,
                                           std::span<const protocol::Workspace> projects,
                                           const std::optional<std::string>& home);

// The shell an install command is typed into: its program, the launcher
// it is named by (only when the catalogue has "terminal": the service
// refuses a launcher it does not know) and its folder.
struct InstallShell {
  std::string program;
  std::optional<std::string> launcher;
  std::string folder;
};
// The folder rule is `setup_shell_cwd`'s; without a folder the refusal
// says that nothing was started.
std::expected<InstallShell, std::string> install_shell(
    bool any_folder, std::string_view current, std::span<const protocol::Workspace> projects,
    std::span<const api::Launcher> launchers, const std::optional<std::string>& home,
    std::string user_shell);

}  // namespace tarv::app::operations
