#pragma once
// The window's own files in the data directory (view state, shortcuts,
// window place, snippets). Each is read once through the platform's
// settings-file reader; one that cannot be used (a folder, a FIFO, a link,
// too large, or damaged content) is moved aside to a ".damaged" copy, so
// the window starts on defaults without losing what the user had, and the
// window says once what was set aside and why.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarv::settings_file {

// One file the window could not use.
struct SetAside {
  std::string file;                    // its name in the data directory
  std::string reason;                  // why, as the reader or parser said it
  std::optional<std::string> kept_as;  // the copy's name beside it
  friend bool operator==(const SetAside&, const SetAside&) = default;
};

struct Loaded {
  std::optional<std::string> bytes;  // none: missing or refused
  std::optional<SetAside> set_aside;
};

// Reads `name` in `data_dir` of at most `max_bytes`; a refused file is
// moved aside.
Loaded read(const std::filesystem::path& data_dir, std::string_view name, std::size_t max_bytes,
            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Bytes that were read but do not parse: the file is moved aside.
SetAside damaged(const std::filesystem::path& data_dir, std::string_view name, std::string reason,
                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The one line the window shows for what was set aside at start.
std::string notice_text(std::span<const SetAside> items);

}  // namespace tarv::settings_file
