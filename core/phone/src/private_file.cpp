#include "tarv/phone/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tarv/platform/settings_file.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/platform/write_all.hpp"

namespace tarv::phone {

using platform::UniqueFd;

Error os_error(int err) { return Error{std::strerror(err), {}}; }

namespace {

int fsync_retrying(int fd) {
  int r;
  do r = ::fsync(fd);
  while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

std::expected<std::string, ReadFailure> read_whole(const std::filesystem::path& path,
                                                   std::size_t max_bytes) {
  auto bytes = platform::read_settings_file(path, max_bytes);
  if (!bytes) return std::unexpected(ReadFailure{false, bytes.error().chain()});
  if (!*bytes) return std::unexpected(ReadFailure{true, std::strerror(ENOENT)});
  return std::move(**bytes);
}

namespace {

// Creates `path` exclusively with mode 0600 and writes all bytes; the errno
// of the first failing step, 0 on success. `created` tells whether the file
// now exists because of this call.
int create_private(const std::filesystem::path& path, std::string_view bytes, bool sync,
                   bool& created) {
  created = false;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return errno;
  created = true;
  // The mode given to open is narrowed by the umask only, never widened;
  // set it outright so the file is 0600 whatever the umask.
  if (::fchmod(fd.get(), 0600) != 0 || !platform::write_all(fd.get(), bytes) ||
      (sync && fsync_retrying(fd.get()) != 0)) {
    return errno;
  }
  return ::close(fd.release()) != 0 ? errno : 0;
}

}  // namespace

Result<void> write_private(const std::filesystem::path& path, std::string_view bytes, bool sync) {
  bool created = false;
  if (int err = create_private(path, bytes, sync, created)) return std::unexpected(os_error(err));
  return {};
}

Result<void> replace_private(const std::filesystem::path& temp, const std::filesystem::path& target,
                             std::string_view bytes) {
  bool created = false;
  int err = create_private(temp, bytes, true, created);
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) == 0) return {};
  if (err == 0) err = errno;
  // Only a file this call created is removed; a failed removal changes
  // nothing about the answer.
  if (created) ::unlink(temp.c_str());
  return std::unexpected(os_error(err));
}

}  // namespace tarv::phone
