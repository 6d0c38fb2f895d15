#pragma once
// The theme the user chose in the service's preferences, read once at
// start-up before any connection exists.

#include <filesystem>
#include <string>

namespace tarv {

// "terminal_theme" of "preferences.json" when it is a string; "system"
// when the file is missing, unreadable, not a JSON object or lacks it.
std::string initial_theme_preference(const std::filesystem::path& data_dir);

}  // namespace tarv
