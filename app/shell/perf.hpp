#pragma once
// The desktop's performance log: one "tarv perf {...}" line on standard
// error per event, only when TARV_PERF_LOG is exactly "1".

#include <string>
#include <string_view>

#include "tarv/json/value.hpp"

namespace tarv::perf {

// Decided once per process.
bool enabled();
// The line for an event: objects get "event" (appended, or replaced in
// place); other values are printed unchanged.
std::string line(std::string_view event, json::Value value);
// Never fails; callable from any thread.
void log(std::string_view event, json::Value value);

}  // namespace tarv::perf
