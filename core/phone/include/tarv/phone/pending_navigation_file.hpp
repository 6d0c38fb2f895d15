#pragma once
// "pending-navigation.json" in the data directory: the one navigation the
// service keeps until the desktop acknowledges it, so that a click on a
// notification survives a desktop that is not running yet.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/protocol/navigation.hpp"

namespace tarv::phone {

inline constexpr std::string_view kPendingNavigationFileName = "pending-navigation.json";

class PendingNavigationFile {
 public:
  explicit PendingNavigationFile(std::filesystem::path data_dir);

  // Replaces the file atomically, written as compact JSON: the temporary
  // sibling ".navigate-<nonce>" (created new, mode 0600), synced, renamed
  // over the file. A nonce that is not a UUID-like token is refused.
  std::expected<void, std::string> store(const protocol::Navigation& navigation) const;

  // No file: no navigation. Anything at the name that does not read as a
  // navigation (damaged, a folder, a FIFO, a link, too large) is moved
  // aside as a ".damaged" copy before its error is given, so that it does
  // not fail every later read; the next load then finds none.
  std::expected<std::optional<protocol::Navigation>, std::string> load() const;

  // Removing a file that is already gone is no error.
  std::expected<void, std::string> remove() const;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tarv::phone
