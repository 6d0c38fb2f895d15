#pragma once
// The program a Windows command shim (".cmd"/".bat") really runs: plain
// text work on Windows-form paths. On this system the files are reached
// through the reader handed in; every failure gives no result.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::providers {

std::string normalize_win32_path(std::string_view text);
std::string win32_join(std::string_view base, std::string_view tail);
std::string win32_dirname(std::string_view path);
bool is_windows_shim_str(std::string_view text);
bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle);

struct ShimFiles {
  // The whole file as UTF-8 text, none when unreadable.
  std::function<std::optional<std::string>(const std::string& path)> read;
  std::function<bool(const std::string& path)> is_file;
};
std::optional<std::string> unwrapped_target_path(std::string_view shim, const ShimFiles& files);

}  // namespace tarv::providers
