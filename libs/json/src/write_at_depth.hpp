#pragma once

#include <string>

#include "tarv/json/value.hpp"
#include "tarv/json/write.hpp"

namespace tarv::json {

// Writes `v` as if it stood `depth` levels deep (for pretty text sinks).
void write_at_depth(std::string& out, const Value& v, Style style, int depth);

}  // namespace tarv::json
