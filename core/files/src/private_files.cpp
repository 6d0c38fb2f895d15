#include "tarv/files/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarv::files {

Outcome<void> private_directory(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(std::strerror(errno));
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
    if (::lstat(folder.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) ::chmod(folder.c_str(), 0700);
    if (::lstat(folder.c_str(), &st) != 0) return fail(std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return fail("data directory must be an owned real directory");
  if ((st.st_mode & 077) != 0) return fail("data directory must be private (mode 0700)");
  return {};
}

Outcome<int> private_file(const std::filesystem::path& file, bool exclusive) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : 0), 0600);
  if (fd < 0) return fail(std::strerror(errno));
  return fd;
}

}  // namespace tarv::files
