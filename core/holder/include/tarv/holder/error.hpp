#pragma once
// Errors of the holder: a message text, a stable code first where the
// text has one ("holder_input_budget_exceeded", "invalid holder size").

#include <cerrno>
#include <cstring>
#include <expected>
#include <string>
#include <utility>

namespace tarv::holder {

struct Error {
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// The text of an errno value, optionally after a context: "open x: No such file".
inline std::unexpected<Error> fail_errno(int err, std::string_view context = {}) {
  std::string text = context.empty() ? std::string() : std::string(context) + ": ";
  text += std::strerror(err);
  return fail(std::move(text));
}

}  // namespace tarv::holder
