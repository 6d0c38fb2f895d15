#include "tarv/platform/settings_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform {
namespace fs = std::filesystem;

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

Error not_regular(mode_t mode) {
  return Error(std::string("not_a_regular_file: ") + kind_of(mode));
}

Error too_large(std::size_t size, std::size_t max_bytes) {
  return Error("file_too_large: " + std::to_string(size) + " bytes, at most " +
               std::to_string(max_bytes));
}

}  // namespace

Result<std::optional<std::string>> read_settings_file(const fs::path& path, std::size_t max_bytes) {
  // Looked at first so that opening never touches a device or a socket;
  // the open below checks again what it really got.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(last_system_error());
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(st.st_mode));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return std::unexpected(not_regular(S_IFLNK));
    return std::unexpected(last_system_error());
  }
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_system_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(st.st_mode));
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size > max_bytes) return std::unexpected(too_large(size, max_bytes));
  // Read to one byte past the cap: a file that grew since fstat is refused
  // the same way.
  std::string out(max_bytes + 1, '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_system_error());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > max_bytes) return std::unexpected(too_large(done, max_bytes));
  out.resize(done);
  return std::optional<std::string>(std::move(out));
}

Result<fs::path> set_aside_damaged(const fs::path& path,
                                   std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path.filename().string() + "." + stamp;
  for (int n = 0; n < 100; ++n) {
    const fs::path aside =
        path.parent_path() / (base + (n == 0 ? "" : "-" + std::to_string(n)) + ".damaged");
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return aside;
    if (errno != EEXIST) return std::unexpected(last_system_error());
  }
  return std::unexpected(Error("damaged_copies_exhausted"));
}

}  // namespace tarv::platform
