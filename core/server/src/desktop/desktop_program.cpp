#include "tarv/server/desktop_program.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tarv/json/json.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/platform/own_executable.hpp"
#include "tarv/platform/unique_fd.hpp"

extern char** environ;

namespace tarv::server {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_value_bytes = 16384;
constexpr std::size_t max_total_bytes = 131072;

bool is_executable_file(const fs::path& path) {
  struct stat st {};
  return path.is_absolute() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool has_line_break(std::string_view text) {
  return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

std::vector<std::string_view> own_environment() {
  std::vector<std::string_view> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}

// The data folders in the order a desktop searches them for entries.
std::vector<fs::path> data_folders() {
  std::vector<fs::path> folders;
  const char* home = std::getenv("HOME");
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/')
    folders.emplace_back(data_home);
  else if (home && *home == '/')
    folders.push_back(fs::path(home) / ".local/share");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') folders.emplace_back(dir);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return folders;
}

// The keys of the entry's main group, the first value of each.
struct EntryKeys {
  std::optional<std::string> exec;
  bool hidden = false;
};

EntryKeys read_entry(std::istream& in) {
  EntryKeys keys;
  bool main_group = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!main_group) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string_view key(line.data(), eq);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    std::string_view value(line);
    value.remove_prefix(eq + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (key == "Exec" && !keys.exec) keys.exec = std::string(value);
    if (key == "Hidden") keys.hidden = value == "true";
  }
  return keys;
}

}  // namespace

std::optional<std::string> exec_program(std::string_view exec) {
  while (!exec.empty() && (exec.front() == ' ' || exec.front() == '\t')) exec.remove_prefix(1);
  if (exec.empty()) return std::nullopt;
  std::string word;
  if (exec.front() != '"') {
    word = std::string(exec.substr(0, exec.find_first_of(" \t")));
    return word;
  }
  // A quoted word: a backslash keeps the next character.
  for (std::size_t i = 1; i < exec.size(); ++i) {
    if (exec[i] == '"') return word;
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    word += exec[i];
  }
  return std::nullopt;  // the quote never closed
}

std::optional<fs::path> installed_desktop_program() {
  for (const auto& folder : data_folders()) {
    std::ifstream in(folder / "applications" / "tarv.desktop");
    if (!in) continue;
    // The first entry found is the one the desktop shows, hiding any in
    // the folders after it.
    const EntryKeys keys = read_entry(in);
    if (keys.hidden || !keys.exec) return std::nullopt;
    const auto program = exec_program(*keys.exec);
    if (!program || !is_executable_file(*program)) return std::nullopt;
    return fs::path(*program);
  }
  return std::nullopt;
}

Result<fs::path> desktop_program() {
  if (const char* named = std::getenv("TARV_HOST_BUNDLE"); named && is_executable_file(named))
    return fs::path(named);
  if (auto installed = installed_desktop_program()) return *installed;
  auto own = platform::own_executable();
  if (!own) return std::unexpected(own.error());
  return own->parent_path() / "tarv";
}

std::vector<std::string> desktop_environment(const std::vector<std::string_view>& entries) {
  std::vector<std::string> kept;
  std::size_t total = 0;
  for (std::string_view entry : entries) {
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = entry.substr(0, eq);
    const std::string_view value = entry.substr(eq + 1);
    if (name.empty() || name.starts_with("__CF") || name.starts_with("XPC_")) continue;
    if (has_line_break(name) || has_line_break(value)) continue;
    if (value.size() > max_value_bytes) continue;
    const std::size_t size = name.size() + 1 + value.size();
    // A large entry that does not fit any more is skipped; a smaller one
    // after it may still fit.
    if (total + size > max_total_bytes) continue;
    total += size;
    kept.emplace_back(entry);
  }
  return kept;
}

std::vector<std::string> desktop_arguments(
    const fs::path& data_dir, const std::optional<protocol::NavigationTarget>& target) {
  std::vector<std::string> args{"--data-dir", data_dir.string()};
  if (target) {
    args.emplace_back("--navigate");
    args.push_back(json::write(json::to_value(*target)));
  }
  return args;
}

Result<void> start_desktop(const fs::path& data_dir,
                           const std::optional<protocol::NavigationTarget>& target) {
  auto program = desktop_program();
  if (!program) return std::unexpected(program.error());
  platform::Command command;
  command.program = *program;
  command.args = desktop_arguments(data_dir, target);
  command.environment = desktop_environment(own_environment());
  platform::UniqueFd null_err(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!null_err)
    return std::unexpected(platform::last_system_error().context("desktop_activation_failed"));
  auto child = platform::start(command, null_err.get());
  if (!child) return std::unexpected(std::move(child.error()).context("desktop_activation_failed"));
  // Dropping the handle leaves the desktop running; a thread of its own
  // reaps it when it ends.
  return {};
}

}  // namespace tarv::server
