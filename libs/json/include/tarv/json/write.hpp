#pragma once
// Value to text: compact for the wire, two-space indentation for files.

#include <string>
#include <string_view>

#include "tarv/json/value.hpp"

namespace tarv::json {

enum class Style { Compact, Pretty };

[[nodiscard]] std::string write(const Value& v, Style style = Style::Compact);
void write_to(std::string& out, const Value& v, Style style = Style::Compact);

// Shortest text that reads back as the same number, always with a fraction
// or an exponent ("1.0", "0.1", "1e21"); "null" when not finite.
[[nodiscard]] std::string format_f64(double d);
// The same for a 32-bit float kept at 32 bits ("1.2", not 1.2000000476837158).
[[nodiscard]] std::string format_f32(float f);
void append_f64(std::string& out, double d);
void append_f32(std::string& out, float f);

// Appends `s` in double quotes with the JSON escapes (", \, \b \t \n \f \r,
// other controls as \u00xx; "/" and non-ASCII bytes as they are).
void append_quoted(std::string& out, std::string_view s);

}  // namespace tarv::json
