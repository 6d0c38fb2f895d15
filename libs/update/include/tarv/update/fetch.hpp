#pragma once
// Downloads through the curl program, run with an argument vector (never a
// shell), https only, redirects included, and never reading the user's
// curl configuration.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/update/error.hpp"

namespace tarv::platform::updates {

struct FetchOptions {
  // A certificate file trusted for this download (tests).
  std::optional<std::string> ca_file;
  // The signed length of an archive: curl refuses a larger announced length
  // before reading the body, and the file cannot grow past it either.
  std::optional<std::uint64_t> max_size;
};

// The argument vector handed to curl, without the program name.
std::vector<std::string> curl_arguments(std::string_view url, const std::filesystem::path& dest,
                                        const FetchOptions& options);

// "update_fetch_failed" (with curl's own message) when curl cannot start or
// fails; "update_payload_mismatch" when the body is longer than max_size.
update::Result<void> fetch(std::string_view url, const std::filesystem::path& dest,
                           const FetchOptions& options = {});

}  // namespace tarv::platform::updates
