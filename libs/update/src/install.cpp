/*
 * Decides whether the running program belongs to an installation that may be replaced, and tests
 * folders for write access. locate climbs from the executable to the app folder, rules out build
 * trees and system folders, then reads the release file, and creates probe files last. The first
 * test that fails picks the refusal text, so the order of the tests is part of the result.
 */
#include "tarv/update/install.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>

#include "tarv/update/release_info.hpp"

namespace tarv::platform::updates {

namespace fs = std::filesystem;

namespace {

// Folders the system, the package manager or removable media own: an
// installation there is not the user's to replace.
constexpr std::array<std::string_view, 16> kSystemFolders = {
    "/usr", "/opt",  "/bin", "/sbin", "/lib",  "/lib32", "/lib64", "/etc",
    "/var", "/snap", "/nix", "/srv",  "/boot", "/media", "/mnt",   "/run"};

bool under(const fs::path& path, std::string_view top) {
  const std::string& p = path.native();
  // The slash test compares whole folder names: /opt/tarv is under /opt, /optical is not.
  return p == top || (p.starts_with(top) && p.size() > top.size() && p[top.size()] == '/');
}

bool in_build_tree(const fs::path& folder) {
  std::error_code ec;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p / "CMakeCache.txt", ec)) return true;
    // The root is its own parent, so the climb has to stop here.
    if (p == p.parent_path()) break;
  }
  return false;
}

bool read_only_mount(const fs::path& folder) {
  struct statvfs st {};
  // A failed statvfs does not count as read-only; the probe in writable then decides.
  return ::statvfs(folder.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::expected<tarv::updates::Install, std::string> locate(const fs::path& executable) {
  const auto refuse = [](std::string_view text) { return std::unexpected(std::string(text)); };
  // /home/a/tarv/bin/tarv gives the app folder /home/a/tarv, while /bin/tarv gives the root, which
  // is refused below.
  const fs::path bin = executable.parent_path();
  const fs::path app = bin.parent_path();
  if (executable.filename() != "tarv" || bin.filename() != "bin" || app.empty() ||
      app == app.parent_path() || in_build_tree(app))
    return refuse(kRefuseDevelopment);
  for (auto top : kSystemFolders)
    if (under(app, top)) return refuse(kRefuseSystemFolder);
  const auto info = update::read_release(app);
  if (!info) return refuse(kRefuseUnofficial);
  const fs::path parent = app.parent_path();
  if (parent.empty()) return refuse(kRefuseBroken);
  if (read_only_mount(app) || !writable(parent) || !writable(app)) return refuse(kRefuseReadOnly);
  return tarv::updates::Install{app, info->platform};
}

bool writable(const fs::path& folder) {
  // The process id keeps two running copies from sharing a probe file.
  const fs::path probe = folder / (".tarv-update-probe-" + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

fs::path backup_dir(const fs::path& staging_root) { return staging_root / "previous"; }

}  // namespace tarv::platform::updates
