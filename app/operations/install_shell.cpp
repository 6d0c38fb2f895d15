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

}  // namespace tarv::app::operations
