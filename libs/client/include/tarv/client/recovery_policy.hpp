#pragma once
// When a lost connection is tried again. The first attempts follow the
// back-off table; after it, only a failure that passes by itself (a full
// disk, a service slow to start, the service's connection limit) is tried
// again, at a steady pace, until the connection is back: the user who frees
// space should not also have to ask for the connection.

#include <chrono>
#include <cstddef>
#include <optional>

#include "tarv/client/error.hpp"

namespace tarv::client {

inline constexpr std::chrono::milliseconds recovery_backoff[] = {
    std::chrono::milliseconds(100), std::chrono::milliseconds(400), std::chrono::milliseconds(1000),
    std::chrono::milliseconds(2000)};
inline constexpr std::chrono::milliseconds passing_failure_retry{3000};

// Whether the service or its bridge named a cause that goes away without
// the user changing this window or its data directory's files.
bool failure_passes_by_itself(const Error& error);

// The wait before attempt `attempt` (0 for the first) of one recovery, whose
// previous attempt failed with `last` (none before the first); none when
// the recovery gives up.
std::optional<std::chrono::milliseconds> recovery_delay(std::size_t attempt, const Error* last);

}  // namespace tarv::client
