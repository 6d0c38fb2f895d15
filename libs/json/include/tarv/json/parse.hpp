#pragma once
// Text to value. Syntax errors carry the fixed texts and a position; nesting
// is limited to 127 levels; the text must be one UTF-8 JSON value with only
// white space around it.

#include <string_view>

#include "tarv/json/error.hpp"
#include "tarv/json/value.hpp"

namespace tarv::json {

// Arrays and objects nested this deep are refused ("recursion limit exceeded").
inline constexpr int max_depth = 128;

[[nodiscard]] Result<Value> parse(std::string_view text);

}  // namespace tarv::json
