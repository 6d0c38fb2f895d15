/*
 * Reads the small JSON file that identifies a release folder by name, version and platform. locate
 * uses it to recognise an installation, and accept to check a staged one. A missing, linked,
 * unreadable or malformed file gives the same empty result, so callers cannot tell these cases
 * apart.
 */
#include "tarv/update/release_info.hpp"

#include <fstream>
#include <sstream>

namespace tarv::update {

const json::RecordDescriptor& json_record(json::Tag<ReleaseInfo>) {
  static const auto d = json::Record<ReleaseInfo>("ReleaseInfo")
                            .field("name", &ReleaseInfo::name)
                            .field("version", &ReleaseInfo::version)
                            .field("platform", &ReleaseInfo::platform)
                            .build();
  return d;
}

std::optional<ReleaseInfo> read_release(const std::filesystem::path& folder) {
  const auto path = folder / kReleaseFileName;
  // With ec passed, a missing file gives a status that is not a regular file instead of an
  // exception.
  std::error_code ec;
  // A link could name any file; the release's own file is a plain one.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  auto info = json::from_bytes<ReleaseInfo>(text.str());
  if (!info) return {};
  return std::move(*info);
}

}  // namespace tarv::update
