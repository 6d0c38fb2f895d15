#include "tarv/holder/platform.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tarv/holder/files.hpp"

namespace tarv::holder {

namespace {

std::optional<std::uint64_t> boot_time_seconds() {
  std::ifstream in("/proc/stat");
  std::string key;
  while (in >> key) {
    if (key == "btime") {
      std::uint64_t v = 0;
      if (in >> v) return v;
      return std::nullopt;
    }
    in.ignore(1 << 20, '\n');
  }
  return std::nullopt;
}

// Field 22 of /proc/<pid>/stat: start time in clock ticks after boot.
std::optional<std::uint64_t> start_ticks(std::int64_t pid) {
  auto text = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  const auto close = text->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text->substr(close + 2));
  std::string field;
  // Fields after the command start at field 3 (state); 22 is the 20th of them.
  for (int i = 3; i <= 22; ++i) {
    if (!(rest >> field)) return std::nullopt;
  }
  try {
    return std::stoull(field);
  } catch (...) {
    return std::nullopt;
  }
}

bool make_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

Inspected inspect(std::int64_t pid) {
  if (pid <= 0 || pid > 0x7FFFFFFF) return {};
  if (::kill(static_cast<pid_t>(pid), 0) != 0) {
    if (errno == ESRCH) return {Inspection::absent, {}};
    if (errno != EPERM) return {};
  }
  const auto ticks = start_ticks(pid);
  const auto btime = boot_time_seconds();
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (!ticks || !btime || hz <= 0) {
    // The process may have ended between the probe and the read.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return {Inspection::absent, {}};
    return {};
  }
  const std::uint64_t seconds = *btime + *ticks / static_cast<std::uint64_t>(hz);
  const std::uint64_t micros = (*ticks % static_cast<std::uint64_t>(hz)) * 1'000'000 / static_cast<std::uint64_t>(hz);
  return {Inspection::running, std::to_string(seconds) + ":" + std::to_string(micros)};
}

std::optional<ProcessIdentity> process_identity(std::int64_t pid) {
  const auto seen = inspect(pid);
  if (seen.state != Inspection::running) return std::nullopt;
  return ProcessIdentity{static_cast<std::uint32_t>(pid), seen.start_key};
}

std::optional<std::string> boot_id() {
  auto text = read_file("/proc/sys/kernel/random/boot_id");
  if (!text) return std::nullopt;
  std::string id;
  for (char c : *text) {
    if (c == '\n' || c == '\0') break;
    id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (id.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return std::nullopt;
  }
  return id;
}

Result<UniqueFd> listen_unix(const std::string& path) {
  sockaddr_un addr{};
  if (!make_address(path, addr)) return fail("endpoint path is too long");
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return fail("endpoint is not an owned socket");
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe) return fail_errno(errno, "socket");
    if (::connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      return fail("endpoint is still live; refusing replacement");
    if (errno != ENOENT && errno != ECONNREFUSED) return fail_errno(errno, "cannot prove endpoint is stale");
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail_errno(errno, "remove stale endpoint");
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail_errno(errno, "socket");
  // The socket file is created without any permission for others, so no
  // other user can connect in the window before the chmod.
  const mode_t old = ::umask(0177);
  const int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int bind_err = errno;
  ::umask(old);
  if (bound != 0) return fail_errno(bind_err, "bind " + path);
  if (::chmod(path.c_str(), 0600) != 0) return fail_errno(errno, "chmod " + path);
  if (::listen(fd.get(), 16) != 0) return fail_errno(errno, "listen " + path);
  return fd;
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

}  // namespace tarv::holder
