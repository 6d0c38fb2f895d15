/*
 * Formats an event as one line and writes it to standard error with a single fwrite, which locks
 * the stream, so lines from several threads do not mix.
 */
#include "shell/perf.hpp"

#include <cstdio>
#include <cstdlib>

#include "tarv/json/write.hpp"

namespace tarv::perf {

bool enabled() {
  // Initialised on the first call, even with threads racing; later changes to the variable go
  // unseen.
  static const bool on = [] {
    const char* v = std::getenv("TARV_PERF_LOG");
    return v && std::string_view(v) == "1";
  }();
  return on;
}

std::string line(std::string_view event, json::Value value) {
  if (value.is_object()) value.as_object().set("event", json::Value(event));
  return "tarv perf " + json::write(value) + "\n";
}

void log(std::string_view event, json::Value value) {
  if (!enabled()) return;
  auto text = line(event, std::move(value));
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace tarv::perf
