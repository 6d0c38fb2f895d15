#pragma once
// An error as a value: the outermost message (a snake_case code, optionally
// ": " and a detail) and the causes under it, outermost first. Callers show
// the message alone, or the whole chain joined by ": " where a diagnostic
// needs every link.

#include <cerrno>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarv::platform {

struct Error {
  std::string message;
  std::vector<std::string> causes;

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}

  // The message and its causes joined by ": ".
  std::string chain() const {
    std::string out = message;
    for (const auto& c : causes) {
      out += ": ";
      out += c;
    }
    return out;
  }

  // This error as the cause of a new outer message.
  Error context(std::string outer) && {
    Error e(std::move(outer));
    e.causes.push_back(std::move(message));
    for (auto& c : causes) e.causes.push_back(std::move(c));
    return e;
  }

  friend bool operator==(const Error&, const Error&) = default;
};

// The system's text for an errno value, as the platform reports it.
inline Error system_error(int err) {
  Error e(std::strerror(err));
  return e;
}
inline Error last_system_error() { return system_error(errno); }

template <class T>
using Result = std::expected<T, Error>;

}  // namespace tarv::platform
