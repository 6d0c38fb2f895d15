#pragma once
// A process as the system's records name it: its pid and a start key that
// changes whenever the pid is given to a new process, so a record that
// outlives its process never names a stranger.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::platform {

struct ProcessIdentity {
  std::uint32_t pid = 0;
  std::string start_key;
  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// What can be said about a pid now.
struct Inspection {
  enum class Kind { known, absent, unknown };
  Kind kind = Kind::unknown;
  std::string start_key;  // set when known
};

// The start key is the kernel's start time of the process (clock ticks
// since boot, field 22 of /proc/<pid>/stat) as "<seconds>:<microseconds>".
Inspection inspect(std::uint32_t pid);

// The start key out of the text of /proc/<pid>/stat; nothing when the text
// does not have the field. The command name in parentheses may hold any
// bytes, ")" and blanks included, so fields are counted after the last ")".
std::optional<std::string> start_key_from_stat(std::string_view stat_text, long ticks_per_second);

std::optional<ProcessIdentity> process_identity(std::uint32_t pid);

// Certain that the recorded process is gone: its pid is free, or now
// belongs to a process with another start key. Undecidable cases are false.
bool process_is_absent(const ProcessIdentity& identity);

// {"pid":N,"start_key":"..."} in this member order.
std::string identity_json(const ProcessIdentity& identity);

}  // namespace tarv::platform
