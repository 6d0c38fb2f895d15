#pragma once
// Archiving several picked sessions at once: the pick rule of the
// multi-selection, which picked sessions may be archived by their plans,
// the confirmation's words and the result sentence.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operations/mutation_extras.hpp"
#include "tarv/client/error.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace tarv::app::operations {

// The picked session rows (launch ids, in pick order) and the row range
// picks extend from.
struct Picks {
  std::vector<std::string> launches;
  std::optional<std::string> anchor;
  friend bool operator==(const Picks&, const Picks&) = default;
};

inline constexpr unsigned pick_range = 0x100;
inline constexpr unsigned pick_toggle = 0x1;

// A click on the row `clicked` among the visible rows `visible`.
void pick(const std::vector<std::string>& visible, Picks& picks,
          const std::optional<std::string>& selected, const std::string& clicked,
          unsigned modifiers);

// One picked session that may be archived in the batch.
struct BatchItem {
  std::string session_id;
  std::string launch_id;
  protocol::ArchiveParams params;
  std::uint8_t run_kind = 0;  // as `run_kind`
  friend bool operator==(const BatchItem&, const BatchItem&) = default;
};

struct BatchPlan {
  std::vector<BatchItem> ready;
  std::vector<std::string> blocked;  // display titles of those left alone
};

// The picked sessions with their titles, walked with their plan results
// in the same order.
BatchPlan batch_plan(const std::vector<protocol::Session>& picked,
                     const std::vector<std::string>& titles,
                     const std::vector<client::Result<protocol::RecoveryPlan>>& plans);

std::string blocked_text(const std::vector<std::string>& blocked);
std::string stop_detail(std::size_t agents, std::size_t terminals);
// The confirmation's body, or none when nothing live is stopped.
std::optional<std::string> batch_confirmation(const BatchPlan& plan);
std::string batch_result_text(std::size_t archived, std::size_t left);

}  // namespace tarv::app::operations
