#pragma once
// Where the programs keep their files, and how paths are shown and pasted.
//
// The logic takes the environment as a value (`PathEnvironment`) so that it
// can be tested with tables; the argument-less forms read the real process
// environment once per call.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::protocol {

// The name of the data directory's own folder inside the per-user data folder.
inline constexpr std::string_view data_dir_name = "TARV-Velm";

// What path resolution reads from the process; unset variables are nullopt.
struct PathEnvironment {
  std::optional<std::string> tarv_data_dir;  // TARV_DATA_DIR
  std::optional<std::string> xdg_data_home;  // XDG_DATA_HOME
  std::optional<std::string> home;           // HOME
  std::optional<std::string> user_db_home;   // the user's home folder in the user database
  std::filesystem::path temp_dir;            // the system's temporary directory

  // Reads the real environment, the user database (getpwuid_r) and the
  // temporary directory.
  static PathEnvironment current();
};

// TARV_DATA_DIR when set and not empty, unchanged; else
// $XDG_DATA_HOME/TARV-Velm when that is absolute; else
// <home>/.local/share/TARV-Velm, where the home folder is HOME when absolute,
// else the user database's entry when absolute, else the temporary directory.
std::filesystem::path data_dir(const PathEnvironment& env);
std::filesystem::path data_dir();

// HOME when it is absolute; otherwise none.
std::optional<std::filesystem::path> home(const PathEnvironment& env);
std::optional<std::filesystem::path> home();

// "~" for the home folder, "~/rest" for a path under it (component by
// component), the path unchanged otherwise or without a home folder. The
// argument-less form takes the home folder from `home()`.
std::string tilde(const std::optional<std::filesystem::path>& home_dir, std::string_view path);
std::string tilde(std::string_view path);

enum class ShellTarget { Posix, Windows };

// The path escaped for pasting into a shell; none for an empty path or one
// holding a control character (U+0000..U+001F, U+007F..U+009F).
std::optional<std::string> escape_shell_path_for(ShellTarget target, std::string_view path);
std::optional<std::string> escape_shell_path(std::string_view path);

}  // namespace tarv::protocol
