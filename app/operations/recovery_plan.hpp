#pragma once
// What the window offers for a session before archiving or restoring it.
// The service answers what is possible (its recovery plan); these rules
// choose what is offered, in which words, and whether the user is asked
// first. They only read the plan.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "tarv/client/core_client.hpp"
#include "tarv/client/error.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace tarv::app::operations {

using Planned = std::variant<protocol::ArchiveParams, protocol::RecoveryParams>;

struct PlannedAction {
  Planned planned;
  std::string title;
  std::string detail;
  // The confirming button; none runs the action without a prompt.
  std::optional<std::string> confirm;
  friend bool operator==(const PlannedAction&, const PlannedAction&) = default;
};

bool is_live(const protocol::Session& s);

// The purpose a plan is asked for: close to archive, resume for an agent,
// fresh for a plain command.
protocol::RecoveryPurpose plan_purpose(bool restore, const protocol::Session& s);

// The planned archive (restore false) or restore, or the refusal text.
std::expected<PlannedAction, std::string> planned_action(bool restore,
                                                         const protocol::RecoveryPlan& plan);

// An archive planned without a prompt (several sessions at once): never
// stops a live agent whose conversation cannot be resumed.
struct ArchivePick {
  protocol::ArchiveParams params;
  bool live = false;  // the archive stops a running program
  friend bool operator==(const ArchivePick&, const ArchivePick&) = default;
};
std::expected<ArchivePick, std::string> planned_archive(const protocol::RecoveryPlan& plan);

// The plans for closing each session, asked one after another on the
// calling thread; with `stop_at_failure` the first failed one is the last.
using ClosePlans = std::vector<client::Result<protocol::RecoveryPlan>>;
ClosePlans close_plans(client::CoreClient& client, const std::vector<protocol::Session>& sessions,
                       bool stop_at_failure);

// The sentence when fetching a plan failed.
std::string read_plan_error_message(const client::Error& error);

// What one session action captured when its plan request left.
struct PlanRequest {
  std::uint64_t generation = 0;
  std::uint64_t selection_epoch = 0;
  std::string launch_id;
  bool restore = false;
  bool automatic = false;
};

// The fetched plan applied to the window: the status text to show (empty
// clears it) and the action handed on, if any. `still_current` says the
// client, its generation, its ready state and the selection epoch are the
// captured ones.
struct PlanOutcome {
  std::string status;
  std::optional<PlannedAction> action;
};
PlanOutcome apply_plan(const client::Result<protocol::RecoveryPlan>& fetched,
                       const PlanRequest& request, bool still_current);

// Whether the window resumes session `s` by itself when it is shown: not
// tried yet in this window, and either its agent was ended from outside
// (processes gone, the computer restarted) and can resume, or its archive
// was just undone (`undone`) and it has ended with a resumable agent.
bool auto_recovery_due(const protocol::Session& s, bool tried, bool undone);

inline constexpr std::string_view plan_changed_text =
    "会话选择或连接已变化，本次没有归档或恢复；请重新核对当前运行。";
inline constexpr std::string_view action_changed_text =
    "会话选择或连接已变化，本次未执行；请重新核对当前运行。";
inline constexpr std::string_view already_archived_text =
    "该会话已经归档，可在“已归档”中查看或选择恢复方式。";

}  // namespace tarv::app::operations
