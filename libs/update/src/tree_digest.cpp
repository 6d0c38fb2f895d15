/*
 * Reduces a folder to one SHA-256 digest over its names, kinds, link targets and file contents. It
 * builds a sorted text listing with a record per entry and hashes that listing. Times, owners and
 * permissions other than the owner's execute bit are left out, so changing those does not alter
 * the digest.
 */
#include "tarv/update/tree_digest.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tarv/update/manifest.hpp"

namespace tarv::update {

namespace fs = std::filesystem;

Result<std::string> tree_digest(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec)))
    return std::unexpected(Error("not a folder: " + folder.string()));
  std::vector<fs::path> names;
  // Links to folders are not entered by default, so the walk stays inside the folder.
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return std::unexpected(Error(ec.message()));
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(Error(ec.message()));
    // Relative names make the digest independent of where the folder lies.
    names.push_back(it->path().lexically_relative(folder));
  }
  // Directory order is unspecified, so equal folders need sorting to give equal listings.
  std::sort(names.begin(), names.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

  // Each record: name, NUL, kind, NUL, detail, newline; the names hold no
  // NUL, so the records cannot run into each other.
  std::string listing;
  for (const auto& name : names) {
    const fs::path path = folder / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(platform::last_system_error());
    listing += name.native();
    listing += '\0';
    if (S_ISDIR(st.st_mode)) {
      listing += "d";
    } else if (S_ISLNK(st.st_mode)) {
      listing += "l";
      listing += '\0';
      // The link's target text is recorded, not the content it points to.
      listing += fs::read_symlink(path, ec).native();
      if (ec) return std::unexpected(Error(ec.message()));
    } else if (S_ISREG(st.st_mode)) {
      listing += (st.st_mode & S_IXUSR) ? "x" : "f";
      listing += '\0';
      auto file = digest_file(path.string());
      if (!file) return std::unexpected(file.error());
      listing += file->sha256;
    } else {
      return std::unexpected(Error("not a file, folder or link: " + name.string()));
    }
    listing += '\n';
  }
  return digest(listing);
}

}  // namespace tarv::update
