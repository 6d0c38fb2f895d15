#pragma once
// The small metadata file at the top of every release folder. The updater
// learns a staged release's version and platform from it, never by running
// the new program.

#include <filesystem>
#include <optional>
#include <string>

#include "tarv/json/json.hpp"

namespace tarv::update {

inline constexpr std::string_view kReleaseFileName = "release.json";
// The desktop program inside a release folder.
inline constexpr std::string_view kProgramPath = "bin/tarv";

struct ReleaseInfo {
  std::string name;
  std::string version;
  std::string platform;
};
const json::RecordDescriptor& json_record(json::Tag<ReleaseInfo>);

// Nothing when the file is missing, unreadable or malformed.
std::optional<ReleaseInfo> read_release(const std::filesystem::path& folder);

}  // namespace tarv::update
