#pragma once
// Reading errors as values. The texts are part of the protocol: the service
// hands them to its callers, so they are built in one place (src/error_texts).

#include <cstddef>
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

class Error {
public:
    Error() = default;
    explicit Error(std::string message, std::optional<Position> at = std::nullopt)
        : message_(std::move(message)), at_(at) {}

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
};

template <class T>
using Result = std::expected<T, Error>;

// How a parameter reader's error reaches a caller of the service: a text
// beginning with "missing field `" becomes "<key>_required", anything else
// "invalid_params: <text>".
[[nodiscard]] std::string refusal_text(std::string_view reader_error);
[[nodiscard]] inline std::string refusal_text(const Error& e) { return refusal_text(e.text()); }

}  // namespace tarv::json
