/*
 * Answers what the shell asks of the system: where tarv-core lies, which login shell to use, which
 * Alt keys count as Alt, whether a folder can be used, and how to write a private file. The
 * functions largely stand alone. The keyboard ones share an app global that set_option_as_alt
 * stores and option_is_alt reads on each query. System failures come back as values, either an
 * error code or a FolderAccess with its message.
 */
#include "shell/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tarv/platform/private_files.hpp"
#include "tarv/platform/write_all.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::platform {

std::expected<std::filesystem::path, std::error_code> core_executable(
    const std::filesystem::path& desktop_executable) {
  auto sibling = desktop_executable.parent_path() / "tarv-core";
  std::error_code ec;
  // "/opt/t/tarv" leads to "/opt/t/tarv-core" with links resolved. A sibling that is missing or no
  // regular file is no error here: its path is returned as built, and only a failing canonical
  // call reports one.
  if (desktop_executable.has_parent_path() && std::filesystem::is_regular_file(sibling, ec)) {
    auto canonical = std::filesystem::canonical(sibling, ec);
    if (ec) return std::unexpected(ec);
    return canonical;
  }
  return sibling;
}

std::string default_shell_from(const char* shell_env) {
  if (shell_env) {
    std::string_view v(shell_env);
    // A bare name such as "bash" falls back to /bin/sh, as does text that is not UTF-8, which
    // handover::encode would refuse as a command. Whether the file exists is not checked.
    if (!v.empty() && v.front() == '/' && text::is_valid_utf8(v)) return std::string(v);
  }
  return "/bin/sh";
}

std::string default_shell() { return default_shell_from(std::getenv("SHELL")); }

ShellCommand shell_command(std::string shell, std::string text) {
  // The text stays one argument, so the shell does the splitting and quoting; "-i" makes it
  // interactive, so it reads the user's interactive start-up file.
  return {std::move(shell), {"-i", "-c", std::move(text)}};
}

OptionAsAlt option_as_alt_mode(std::string_view setting) {
  if (setting == "off") return OptionAsAlt::Off;
  if (setting == "left") return OptionAsAlt::Left;
  if (setting == "right") return OptionAsAlt::Right;
  if (setting == "both") return OptionAsAlt::Both;
  // An unknown or empty setting is treated as Auto, which resolve turns into Both.
  return OptionAsAlt::Auto;
}

OptionAsAlt resolve(OptionAsAlt mode) {
  return mode == OptionAsAlt::Auto ? OptionAsAlt::Both : mode;
}

bool option_is_alt(OptionAsAlt mode, ui::AltSide side) {
  switch (resolve(mode)) {
    case OptionAsAlt::Off: return false;
    case OptionAsAlt::Both: return true;
    case OptionAsAlt::Left: return side == ui::AltSide::Left || side == ui::AltSide::Both;
    case OptionAsAlt::Right: return side == ui::AltSide::Right || side == ui::AltSide::Both;
    // resolve has already replaced Auto, so this case only completes the switch.
    case OptionAsAlt::Auto: break;
  }
  return false;
}

void set_option_as_alt(ui::App& app, std::string_view setting) {
  app.set_global(KeyboardMode{option_as_alt_mode(setting)});
}

bool option_is_alt(ui::App& app, ui::AltSide side) {
  const auto* mode = app.try_global<KeyboardMode>();
  // Before any setting is stored the mode is Auto, so either Alt key counts.
  return option_is_alt(mode ? mode->option_as_alt : OptionAsAlt::Auto, side);
}

FolderAccess folder_access_status(const std::filesystem::path& folder) {
  // The checks below use this descriptor, so they concern the folder opened here even if the path
  // is renamed meanwhile. O_DIRECTORY makes a plain file fail with ENOTDIR.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == EACCES || e == EPERM) return {"denied", "没有读取这个文件夹的权限"};
    if (e == ENOENT) return {"unknown", "文件夹不存在"};
    if (e == ENOTDIR) return {"unknown", "这不是文件夹"};
    return {"unknown", std::error_code(e, std::generic_category()).message()};
  }
  FolderAccess result{"granted", ""};
  // AT_EACCESS tests the effective user, as a real access would. Reading and entering come first,
  // so a folder that allows neither reading nor writing is reported as unreadable.
  if (::faccessat(fd, ".", R_OK | X_OK, AT_EACCESS) != 0)
    result = {"denied", "没有读取这个文件夹的权限"};
  else if (::faccessat(fd, ".", W_OK, AT_EACCESS) != 0)
    result = errno == EROFS ? FolderAccess{"denied", "文件夹所在的磁盘只读"}
                            : FolderAccess{"denied", "没有写入这个文件夹的权限"};
  ::close(fd);
  return result;
}

std::expected<std::filesystem::path, std::error_code> write_private_file(
    const std::filesystem::path& directory, std::string_view name, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) return std::unexpected(ec);
  ::chmod(directory.c_str(), 0700);  // best effort: the file itself is 0600
  auto path = directory / std::string(name);
  // The project's private-file maker: created new with mode 0600, never
  // through a link; a file cut short by a failed write is not left behind.
  auto fd = platform::private_file(path, true);
  if (!fd) return std::unexpected(std::error_code(errno, std::generic_category()));
  // close is checked because a delayed write error can surface there. release gives up ownership
  // first, so the descriptor is not closed twice; after a failed write it is still owned and
  // closes on return.
  if (!platform::write_all(fd->get(), bytes) || ::close(fd->release()) != 0) {
    // Saved before unlink, which may overwrite errno.
    std::error_code err(errno, std::generic_category());
    ::unlink(path.c_str());
    return std::unexpected(err);
  }
  return path;
}

std::string strip_verbatim_prefix(std::filesystem::path path) {
  // No prefix is removed here; the path's text only passes through valid_utf8.
  return text::valid_utf8(path.native());
}

bool skip_passive_git_probe(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  // These match anywhere but need the leading slash, so "/home/u/.var/app/x" is skipped and
  // "/home/u/my.var/app/x" is not. The second list catches relative paths that start with the
  // folder itself.
  for (std::string_view marker :
       {"/Library/Containers/", "/Library/Group Containers/", "/.var/app/"})
    if (p.find(marker) != std::string::npos) return true;
  for (std::string_view prefix : {"Library/Containers/", "Library/Group Containers/", ".var/app/"})
    if (p.starts_with(prefix)) return true;
  return false;
}

}  // namespace tarv::platform
