#pragma once
// Which terminal projections the window keeps from frame to frame: those of
// the kept panes always; hidden ones while their run lives, up to a cap, the
// least recently shown going first.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::kept {

enum class DropReason { Rebuild, Ended, Cap };
std::string_view reason_name(DropReason r);

struct ProjectionInfo {
  std::string launch;
  bool has_view = false;
  bool rebuild_requested = false;
  std::optional<double> last_shown;  // monotonic ms
};

// The launch ids of the first max(len - budget, 0) entries, ordered by last
// shown (never shown first, then oldest), ties by launch id.
std::vector<std::string> over_cap(std::vector<std::pair<std::optional<double>, std::string>> list,
                                  std::size_t budget);

// The projections to remove this frame, in order, with their reason.
std::vector<std::pair<std::string, DropReason>> prune(std::span<const ProjectionInfo> projections,
                                                      std::span<const std::string> kept_panes,
                                                      std::span<const protocol::Session> sessions,
                                                      std::size_t cap);

// 32, or TARV_PERF_KEPT_TERMINALS ("+"? digits) while the perf log is on.
std::size_t cap_from(const char* env, bool perf_enabled);

}  // namespace tarv::app::kept
