#pragma once
// Errors of the phone link's cryptography: a stable snake_case code and,
// where one exists, the text of what caused it.

#include <expected>
#include <string>
#include <utility>

namespace tarv::remote {

struct Error {
  std::string code;   // e.g. "remote_frame_rejected"
  std::string cause;  // empty when none

  // The code, then ": " and the cause when there is one.
  [[nodiscard]] std::string text() const { return cause.empty() ? code : code + ": " + cause; }
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string code, std::string cause = {}) {
  return std::unexpected(Error{std::move(code), std::move(cause)});
}

}  // namespace tarv::remote
