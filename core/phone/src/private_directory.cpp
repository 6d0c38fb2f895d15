#include "tarv/phone/private_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarv::phone {

Result<void> private_directory(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The umask can only narrow 0700; nothing more to check on a new folder.
    return {};
  }
  if (errno != EEXIST) return std::unexpected(os_error(errno));
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(os_error(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return fail("data directory must be an owned real directory");
  }
  if ((st.st_mode & 077) != 0) return fail("data directory must be private (mode 0700)");
  return {};
}

}  // namespace tarv::phone
