#pragma once
// Release version texts: exactly three dot-separated runs of ASCII digits,
// each fitting 64 bits ("0.1.10"); compared numerically.

#include <compare>
#include <cstdint>
#include <string_view>

#include "tarv/update/error.hpp"

namespace tarv::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  friend auto operator<=>(const Version&, const Version&) = default;
};

// "update_version_invalid" for anything but the three-number form.
Result<Version> version(std::string_view text);

// Whether `candidate` is a later version than `current`; the version error
// of whichever does not parse, the candidate parsed first.
Result<bool> is_newer(std::string_view candidate, std::string_view current);

}  // namespace tarv::update
