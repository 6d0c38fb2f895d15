/*
 * Builds the JSON fields of the terminal view's performance events and hands them to the log. The
 * builders turn durations into milliseconds through tenths_ms(), and log() in the header asks
 * enabled() before it runs a builder and calls write().
 */
#include "terminal/view_timings.hpp"

#include <cmath>

#include "shell/perf.hpp"

namespace tarv::app::terminal::timings {

// Seconds are scaled to tenths of a millisecond, rounded and divided by 10: 1.26 ms is 0.00126 s,
// which gives 12.6, then 13, then 1.3.
double tenths_ms(std::chrono::steady_clock::duration d) {
  return std::round(std::chrono::duration<double>(d).count() * 10000) / 10;
}

json::Value attach(const std::string& launch, std::chrono::steady_clock::duration since_created,
                   std::uint64_t rebuild_bytes) {
  json::Object o;
  o.set("launch", launch);
  o.set("ms", tenths_ms(since_created));
  o.set("rebuild_bytes", rebuild_bytes);
  return json::Value(std::move(o));
}

json::Value ready(const std::string& launch, std::chrono::steady_clock::duration since_created,
                  std::uint64_t rebuild_bytes, std::chrono::steady_clock::duration slowest_batch) {
  json::Object o;
  o.set("launch", launch);
  o.set("ms", tenths_ms(since_created));
  o.set("rebuild_bytes", rebuild_bytes);
  o.set("slowest_batch_ms", tenths_ms(slowest_batch));
  return json::Value(std::move(o));
}

json::Value slow_batch(const std::string& launch, std::chrono::steady_clock::duration took,
                       std::uint64_t bytes, bool visible) {
  json::Object o;
  o.set("launch", launch);
  o.set("ms", tenths_ms(took));
  o.set("bytes", bytes);
  o.set("visible", visible);
  return json::Value(std::move(o));
}

json::Value marks(std::chrono::steady_clock::duration took, std::size_t lines) {
  json::Object o;
  o.set("ms", tenths_ms(took));
  // The braces make this a 64-bit field like the byte counts above and let no narrowing conversion
  // compile.
  o.set("lines", std::uint64_t{lines});
  return json::Value(std::move(o));
}

json::Value shown(const std::string& launch, bool warm, bool focused,
                  std::chrono::steady_clock::duration since_shown) {
  json::Object o;
  o.set("launch", launch);
  o.set("warm", warm);
  o.set("focused", focused);
  o.set("ms", tenths_ms(since_shown));
  return json::Value(std::move(o));
}

bool enabled() { return perf::enabled(); }

void write(std::string_view event, json::Value fields) { perf::log(event, std::move(fields)); }

}  // namespace tarv::app::terminal::timings
