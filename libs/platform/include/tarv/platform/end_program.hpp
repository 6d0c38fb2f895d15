#pragma once
// The end of a program that leaves threads of its own running: the
// desktop's blocking service calls, its connection's reader and writer and
// its stream waiters run detached and end with the process. Returning from
// main would run the static destructors while they may still read what
// those destroy (record descriptors, tables): a use after free at exit.
// This flushes what was written, checks for leaks in a leak-checked build
// (the check the normal exit would have made), and ends the process with
// `status` without running any destructor.

namespace tarv::platform {

[[noreturn]] void end_program(int status);

}  // namespace tarv::platform
