#include "tarv/phone/pending_navigation_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "tarv/json/json.hpp"
#include "tarv/platform/settings_file.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/platform/write_all.hpp"
#include "tarv/protocol/loggable_text.hpp"

namespace tarv::phone {

using protocol::loggable_text;
using protocol::Navigation;

namespace {

std::string system_error_text(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Letters, digits and hyphens, as a UUID's text has them.
bool safe_in_file_name(std::string_view nonce) {
  constexpr std::size_t kLongest = 64;
  if (nonce.empty() || nonce.size() > kLongest) return false;
  for (const char c : nonce) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

}  // namespace

PendingNavigationFile::PendingNavigationFile(std::filesystem::path data_dir)
    : path_(std::move(data_dir) / kPendingNavigationFileName) {}

std::expected<void, std::string> PendingNavigationFile::store(const Navigation& navigation) const {
  // The nonce names the temporary sibling, so it must not be able to
  // change which path is written.
  if (!safe_in_file_name(navigation.nonce))
    return std::unexpected("invalid navigation nonce: " + loggable_text(navigation.nonce));
  const std::string text = json::to_text(navigation);
  const std::filesystem::path temporary = path_.parent_path() / (".navigate-" + navigation.nonce);
  {
    platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return std::unexpected(system_error_text("cannot create", temporary, errno));
    // A failed close may lose data, so its result counts too.
    if (!platform::write_all(fd.get(), text) || ::fsync(fd.get()) != 0 ||
        ::close(fd.release()) != 0) {
      const int error = errno;
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return std::unexpected(system_error_text("cannot write", temporary, error));
    }
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(system_error_text("cannot replace", path_, error));
  }
  return {};
}

std::expected<std::optional<Navigation>, std::string> PendingNavigationFile::load() const {
  // One navigation target; a FIFO, folder or link at the name is refused
  // at once, never waited on.
  auto read = platform::read_settings_file(path_, 64 * 1024);
  std::string error;
  if (!read) {
    error = "cannot open " + path_.string() + ": " + read.error().chain();
  } else if (!*read) {
    return std::optional<Navigation>{};
  } else {
    auto navigation = json::from_bytes<Navigation>(**read);
    if (navigation) return std::optional<Navigation>(std::move(*navigation));
    // The text may echo whatever the file held: escaped before anyone logs it.
    error = "unreadable " + path_.string() + ": " + loggable_text(navigation.error().text());
  }
  // Whatever stands at the name is moved aside, so that it fails once and
  // not every later read.
  auto aside = platform::set_aside_damaged(path_, std::chrono::system_clock::now());
  if (aside) {
    error += "; moved to " + aside->string();
  } else {
    std::error_code removed;
    std::filesystem::remove_all(path_, removed);
    error += removed ? "; it could not be removed" : "; removed";
  }
  return std::unexpected(std::move(error));
}

std::expected<void, std::string> PendingNavigationFile::remove() const {
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  if (ec) return std::unexpected("cannot remove " + path_.string() + ": " + ec.message());
  return {};
}

}  // namespace tarv::phone
