#pragma once
// Reading errors as values: a kind to decide by and a text to show. The
// texts are part of the protocol (the service hands them to its callers).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::json {

// Where a reader from bytes stopped: line from 1, column = bytes from the
// start of that line.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// What went wrong, for callers that act on it rather than on the text.
enum class ErrorKind : std::uint8_t {
  Syntax,        // the bytes are no JSON text, or end too early
  MissingField,  // a required key is absent (field() names it)
  DuplicateField,
  UnknownField,  // refused by a record that takes only its own keys
  UnknownVariant,
  InvalidType,    // a value of another JSON type than the record needs
  InvalidValue,   // the right type, but a value the record does not take
  InvalidLength,  // an array (positional record, tuple) of the wrong length
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, std::optional<Position> at = std::nullopt)
      : message_(std::move(message)), at_(at) {}
  Error(ErrorKind kind, std::string message) : message_(std::move(message)), kind_(kind) {}

  // "missing field `<key>`".
  [[nodiscard]] static Error missing_field(std::string key);

  [[nodiscard]] ErrorKind kind() const { return kind_; }
  // The absent key of a MissingField error; empty otherwise.
  [[nodiscard]] const std::string& field() const { return field_; }

  // The message without position, e.g. "missing field `id`".
  [[nodiscard]] const std::string& message() const { return message_; }
  // Set for errors of readers from bytes and of the parser.
  [[nodiscard]] const std::optional<Position>& position() const { return at_; }
  // The full text: the message, then " at line L column C" when positioned.
  [[nodiscard]] std::string text() const;

  void set_position(Position at) { at_ = at; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::optional<Position> at_;
  ErrorKind kind_ = ErrorKind::Syntax;
  std::string field_;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace tarv::json
