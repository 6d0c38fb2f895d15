#pragma once
// What a program we start with posix_spawn inherits of our signals. Our
// threads block signals at times and both programs ignore SIGPIPE; exec
// keeps a blocked mask and an ignored signal, so without this a child
// whose reader went with us would spin on EPIPE instead of ending.

#include <spawn.h>

namespace tarv::platform {

// Sets `flags` (POSIX_SPAWN_* of the caller's own) on `attr` together with
// an empty signal mask and SIGPIPE's default action for the child.
void spawn_with_default_signals(posix_spawnattr_t& attr, short flags = 0);

// The same for a child between fork and exec (async-signal-safe).
void take_default_signals();

}  // namespace tarv::platform
