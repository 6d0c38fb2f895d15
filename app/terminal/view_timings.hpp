#pragma once
// What the terminal view writes to the desktop's performance log: how long
// the attach took, when the screen was rebuilt, batches of output that
// held the window up, and how long a view took to show once a pane showed
// it. Each is one event with milliseconds to a tenth; nothing is built
// unless performance logging is on.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarv/json/value.hpp"

namespace tarv::app::terminal::timings {

// Milliseconds rounded to a tenth.
double tenths_ms(std::chrono::steady_clock::duration d);

// The events' fields, in the order the log writes them.
json::Value attach(const std::string& launch, std::chrono::steady_clock::duration since_created,
                   std::uint64_t rebuild_bytes);
json::Value ready(const std::string& launch, std::chrono::steady_clock::duration since_created,
                  std::uint64_t rebuild_bytes, std::chrono::steady_clock::duration slowest_batch);
json::Value slow_batch(const std::string& launch, std::chrono::steady_clock::duration took,
                       std::uint64_t bytes, bool visible);
json::Value marks(std::chrono::steady_clock::duration took, std::size_t lines);
json::Value shown(const std::string& launch, bool warm, bool focused,
                  std::chrono::steady_clock::duration since_shown);

// A batch longer than this is written as "slow_batch".
inline constexpr auto slow_batch_limit = std::chrono::milliseconds(16);

bool enabled();
void write(std::string_view event, json::Value fields);

// Writes the event when logging is on; `fields` is built only then.
template <class Build>
void log(std::string_view event, Build&& fields) {
  if (enabled()) write(event, fields());
}

}  // namespace tarv::app::terminal::timings
