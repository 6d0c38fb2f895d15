#pragma once
// Marking the selected session's attention as handled: which turn and
// which attention the acknowledgement names.

#include <cstdint>
#include <optional>

#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace tarv::app::operations {

// The turn is the one a notification navigated to when it named this run,
// else the pending attention's; the attention is named only when it is of
// that turn. `now_ms` is wall-clock milliseconds since the Unix epoch.
protocol::InteractionParams acknowledge_params(const protocol::Session& s,
                                               const std::optional<protocol::NavigationTarget>& nav,
                                               std::int64_t now_ms);

}  // namespace tarv::app::operations
