#pragma once
// The key probe: with TARV_KEY_PROBE naming a file, every process on a
// keystroke's way (the desktop's client, the bridge, the service, the
// holder) appends one line per hop it sees a terminal's frame pass,
//
//   <hop> <CLOCK_MONOTONIC nanoseconds> <pid>
//
// so one key typed at a time can be followed across processes and the time
// between hops read off (bench/probe/key_path.py). Without the variable a
// stamp is one test of a flag set once per process.

#include <string_view>

namespace tarv::protocol::key_probe {

// Whether this process stamps (the variable was set when it started).
bool on();

// Appends one line for `hop` when the probe is on; one write(2) to a file
// opened for appending, so lines of several processes never mix.
void stamp(std::string_view hop);

}  // namespace tarv::protocol::key_probe
