#include "tarv/json/error.hpp"

#include <string>

namespace tarv::json {

std::string Error::text() const {
    if (!at_) return message_;
    return message_ + " at line " + std::to_string(at_->line) + " column " + std::to_string(at_->column);
}

std::string refusal_text(std::string_view reader_error) {
    constexpr std::string_view missing = "missing field `";
    if (reader_error.starts_with(missing)) {
        std::string_view rest = reader_error.substr(missing.size());
        // The key runs to the closing backquote; a position suffix may follow.
        const auto end = rest.find('`');
        return std::string(rest.substr(0, end)) + "_required";
    }
    return "invalid_params: " + std::string(reader_error);
}

}  // namespace tarv::json
