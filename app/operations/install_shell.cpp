#include "operations/install_shell.hpp"

#include <algorithm>

#include "tarv/text/utf8.hpp"

namespace tarv::app::operations {

std::string install_shell_program(std::span<const api::Launcher> launchers,
                                  std::string user_shell) {
  if (const auto* terminal = api::find_launcher(launchers, "terminal");
      terminal && !terminal->command.empty())
    return terminal->command;
  return user_shell;
}

std::optional<std::string> setup_shell_cwd(bool any_folder, std::string_view current,
                                           std::span<const protocol::Workspace> projects,
                                           const std::optional<std::string>& home) {
  const bool current_counts =
      any_folder || std::ranges::any_of(
                        projects, [&](const protocol::Workspace& p) { return p.path == current; });
  if (current_counts && !current.empty()) return std::string(current);
  for (const auto& p : projects)
    if (!p.path.empty()) return p.path;
  if (home && !home->empty() && text::is_valid_utf8(*home)) return *home;
  if (!current.empty()) return std::string(current);
  return std::nullopt;
}

std::expected<InstallShell, std::string> install_shell(
    bool any_folder, std::string_view current, std::span<const protocol::Workspace> projects,
    std::span<const api::Launcher> launchers, const std::optional<std::string>& home,
    std::string user_shell) {
  auto folder = setup_shell_cwd(any_folder, current, projects, home);
  if (!folder) return std::unexpected(std::string(no_install_folder_text));
  std::optional<std::string> launcher;
  if (api::find_launcher(launchers, "terminal")) launcher = "terminal";
  return InstallShell{install_shell_program(launchers, std::move(user_shell)), std::move(launcher),
                      std::move(*folder)};
}

}  // namespace tarv::app::operations
