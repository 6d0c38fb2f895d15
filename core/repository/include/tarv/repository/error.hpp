#pragma once
// Errors of the session store as values. The message starts with the stable
// snake_case code the service hands to its callers ("unknown_launch",
// "request_conflict: request ID was used with different content"); database
// errors carry SQLite's own text.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace tarv::repository {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The whole text: context links and the cause, joined by ": ".
  [[nodiscard]] const std::string& message() const { return message_; }
  // The text before the first ":" (the whole message when it has none).
  [[nodiscard]] std::string_view code() const;

  // This error under a context text: "<context>: <message>".
  [[nodiscard]] Error with_context(std::string_view context) const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning an error value.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

}  // namespace tarv::repository
