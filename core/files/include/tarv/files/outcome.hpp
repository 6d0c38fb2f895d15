#pragma once
// Errors of this library are single texts: a snake_case refusal code,
// optionally ": " and a detail, or an operating-system message. The request
// handlers pass them unchanged into the RPC error.

#include <expected>
#include <string>

namespace tarv::files {

template <class T>
using Outcome = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

}  // namespace tarv::files
