#pragma once
// "updates.json" as the window reads it at start: once, through the
// window's settings-file reader, like its other files. A file that cannot
// be used (not a regular file, too large, or damaged content) is kept
// beside it as ".damaged" with a time stamp, updates start on the
// defaults, and the window says once what was set aside.

#include <filesystem>
#include <optional>

#include "shell/settings_file.hpp"
#include "tarv/update/prefs.hpp"

namespace tarv::updates {

struct PrefsFile {
  Prefs prefs;
  std::optional<settings_file::SetAside> set_aside;
};

PrefsFile read_prefs_file(
    const std::filesystem::path& data_dir,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tarv::updates
