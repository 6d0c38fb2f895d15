/*
 * Finds the program file that a launcher definition stands for. A path set by the user is final;
 * otherwise the PATH entries are tried in order, and built-in agents add known installer
 * locations. For those agents a shell script found on the way is held back and used only if no
 * other program turns up. Validation of a typed path looks at its text alone, while resolving it
 * also looks at the disk.
 */
#include "tarv/providers/cli_resolution.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tarv/providers/agent.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

// These texts are the string alternative that chosen_cli returns, unlike the error codes of
// validate_cli_path.
constexpr std::string_view reason_absolute = "要写完整路径，比如 ~/.local/bin/claude";
constexpr std::string_view reason_missing = "这个路径下没有文件";
constexpr std::string_view reason_folder = "这是一个文件夹，要选到程序本身";
constexpr std::string_view reason_not_runnable = "这个文件不能运行（没有执行权限）";

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n\f\v") + 1 - b));
}

// stat follows symbolic links, so a link to a program passes. An execute bit for owner, group or
// others is enough.
bool executable_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// Gives candidates that may not exist; launcher_executable passes them through usable. An unknown
// command gives an empty list.
std::vector<fs::path> installer_locations(std::string_view command, const fs::path& home) {
  for (const Agent& a : agents()) {
    if (a.command != command) continue;
    if (a.id == "codex") return {home / ".codex/packages/standalone/current/bin/codex"};
    if (a.id == "antigravity") return {home / ".local/bin/agy"};
    if (a.id == "codebuddy") return {home / ".local/bin/codebuddy"};
    if (a.id == "claude-code") {
      // The newest three-part version entry of the native installer.
      std::optional<std::pair<std::array<unsigned long long, 3>, fs::path>> best;
      std::error_code ec;
      for (fs::directory_iterator it(home / ".local/share/claude/versions", ec), end;
           !ec && it != end; it.increment(ec)) {
        std::array<unsigned long long, 3> v{};
        char tail = 0;
        // The extra %c catches trailing text: "1.2.3" fills three fields and is kept, "1.2.3-beta"
        // fills four and "1.2" two, so both are skipped.
        if (std::sscanf(it->path().filename().c_str(), "%llu.%llu.%llu%c", &v[0], &v[1], &v[2],
                        &tail) != 3)
          continue;
        if (!best || v > best->first) best = {v, it->path()};
      }
      if (best) return {best->second};
    }
    return {};
  }
  return {};
}

}  // namespace

SearchContext SearchContext::from_process() {
  SearchContext c;
  if (const char* p = std::getenv("PATH")) c.path = p;
  // A relative HOME is ignored, which leaves "~" paths and installer locations without a base.
  if (const char* h = std::getenv("HOME"); h && fs::path(h).is_absolute()) c.home = fs::path(h);
  return c;
}

std::vector<fs::path> search_in(std::string_view command, std::string_view path_value) {
  if (fs::path(command).is_absolute()) return {fs::path(command)};
  std::vector<fs::path> out;
  std::size_t start = 0;
  while (start <= path_value.size()) {
    auto end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    const fs::path entry(path_value.substr(start, end - start));
    // Empty and relative entries are dropped, so the working directory is not searched through
    // them. For "git", "/usr/bin::bin:/bin" gives /usr/bin/git and /bin/git.
    if (entry.is_absolute()) out.push_back(entry / command);
    start = end + 1;
  }
  return out;
}

// Returns the real file behind any links, so shell_wrapper and the callers work on the final
// target.
std::optional<fs::path> usable(const fs::path& candidate) {
  if (!executable_file(candidate)) return std::nullopt;
  std::error_code ec;
  auto canonical = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  return canonical;
}

// Tells whether the "#!" line names a shell, using the first 128 bytes. A file that cannot be
// opened counts as no wrapper.
bool shell_wrapper(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[128];
  const auto n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n < 2 || buf[0] != '#' || buf[1] != '!') return false;
  std::string_view line(buf + 2, static_cast<std::size_t>(n) - 2);
  line = line.substr(0, line.find('\n'));
  std::istringstream words{std::string(line)};
  std::string word;
  if (!(words >> word)) return false;
  // With env the interpreter is the first later word without a leading dash: "#!/usr/bin/env -S
  // bash" gives "bash".
  if (word.size() >= 4 && word.ends_with("/env")) {
    bool found = false;
    while (words >> word)
      if (!word.starts_with("-")) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  const std::string name =
      word.substr(word.rfind('/') == std::string::npos ? 0 : word.rfind('/') + 1);
  return name == "sh" || name == "bash" || name == "dash" || name == "zsh" || name == "ksh";
}

std::variant<fs::path, std::string> chosen_cli(std::string_view text,
                                               const std::optional<fs::path>& home) {
  const std::string t = trim(text);
  fs::path path;
  if (t == "~" || t.starts_with("~/") || t.starts_with("~\\")) {
    if (!home) return std::string(reason_absolute);
    // Both leading characters are cut so that the rest is relative and gets appended: "~/bin/x"
    // under /home/u becomes /home/u/bin/x.
    path = t == "~" ? *home : *home / t.substr(2);
  } else {
    path = t;
  }
  // Blank input ends here too, since an empty path is not absolute.
  if (!path.is_absolute()) return std::string(reason_absolute);
  struct stat st {};
  // Missing files and folders are told apart before usable, which reports each kind of failure as
  // the same nullopt.
  if (::stat(path.c_str(), &st) != 0) return std::string(reason_missing);
  if (S_ISDIR(st.st_mode)) return std::string(reason_folder);
  auto canonical = usable(path);
  if (!canonical) return std::string(reason_not_runnable);
  return *canonical;
}

Result<std::optional<std::string>> validate_cli_path(std::string_view text) {
  const std::string t = trim(text);
  // Blank text is a success without a value, not an error.
  if (t.empty()) return std::optional<std::string>{};
  // The length 3 is given because the literal starts with a null character, at which a view made
  // without a length would stop.
  if (t.size() > 1024 || t.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
    return fail("invalid_cli_path");
  if (t == "~" || t.starts_with("~/") || t.starts_with("~\\") || fs::path(t).is_absolute())
    return std::optional<std::string>{t};
  return fail("cli_path_must_be_absolute");
}

std::optional<fs::path> launcher_executable(const protocol::LauncherDefinition& d,
                                            const SearchContext& context) {
  const bool agent_launcher = d.built_in && d.provider_id;
  if (d.cli_path && agent_launcher) {
    // If the set path does not resolve, the result is empty and PATH is not searched.
    auto chosen = chosen_cli(*d.cli_path, context.home);
    if (auto* p = std::get_if<fs::path>(&chosen)) return *p;
    return std::nullopt;
  }
  if (!agent_launcher) {
    // Other launchers take the first usable match, shell scripts included.
    for (const auto& c : search_in(d.command, context.path))
      if (auto p = usable(c)) return p;
    return std::nullopt;
  }
  std::optional<fs::path> wrapper;
  for (const auto& c : search_in(d.command, context.path)) {
    auto p = usable(c);
    if (!p) continue;
    // With a bash script in the first PATH folder and a binary in the second, the binary wins; the
    // first script is remembered for the last line.
    if (shell_wrapper(*p)) {
      if (!wrapper) wrapper = p;
      continue;
    }
    return p;
  }
  if (context.home)
    for (const auto& location : installer_locations(d.command, *context.home))
      if (auto p = usable(location); p && !shell_wrapper(*p)) return p;
  return wrapper;
}

}  // namespace tarv::providers
