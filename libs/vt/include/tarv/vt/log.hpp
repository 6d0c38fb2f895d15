#pragma once
// Where the terminal's own warnings go: sequences it refused and why. The
// host hands a sink to each terminal it makes (its log, named as it
// likes); without one the warnings are dropped.

#include <cstdint>
#include <functional>
#include <string_view>

namespace tarv::vt {

enum class LogLevel : std::uint8_t { warning = 1 };

// `scope` names the part of the terminal that speaks ("osc_program_status").
using LogSink =
    std::function<void(LogLevel level, std::string_view scope, std::string_view message)>;

}  // namespace tarv::vt
