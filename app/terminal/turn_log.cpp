/*
 * Turns a stream of agent state updates into a per-run history of turns and the timing of the
 * latest one. A submitted prompt waits in pending_ until observe() sees the agent leave idle, or
 * go from running back to submitted, and is then filed under its run in turns_. activity_before()
 * and activity_after() reduce a session to the two values observe() compares, one from the old
 * record and one from the new. turn_time() makes a label from the stored timing.
 */
#include "terminal/turn_log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::turn_log {
namespace {

bool idle_attention(const protocol::Session& s) {
  return s.details.attention &&
         std::holds_alternative<domain::attention_reasons::Idle>(s.details.attention->reason);
}

// Only Waiting can become Idle through the flag; Submitted and Running stand even when it is true.
Activity by_agent_state(const protocol::Session& s, bool waiting_is_idle) {
  switch (s.agent_state) {
    case domain::AgentState::Waiting: return waiting_is_idle ? Activity::Idle : Activity::Waiting;
    case domain::AgentState::Submitted: return Activity::Submitted;
    case domain::AgentState::Running: return Activity::Running;
    default: return Activity::Idle;
  }
}

}  // namespace

Activity activity_after(const protocol::Session& s) {
  if (s.phase != domain::LaunchPhase::Starting && s.phase != domain::LaunchPhase::Running)
    return Activity::Idle;
  return by_agent_state(s, idle_attention(s));
}

Activity activity_before(const protocol::Session& s) {
  return by_agent_state(s, idle_attention(s) || s.physical_end_confirmed());
}

void TurnLog::prompt(const std::string& launch, std::string_view text, double at_ms) {
  auto turn = Turn::from_prompt(text);
  if (!turn) {
    // A prompt that leaves no turn also removes the one waiting before it, so the next start is
    // not credited to older text.
    pending_.erase(launch);
    return;
  }
  pending_.insert_or_assign(launch, std::pair{std::move(*turn), at_ms});
}

bool TurnLog::observe(const std::string& launch, Activity before, Activity after, double at_ms) {
  const bool starts = (before == Activity::Idle && after != Activity::Idle) ||
                      (before == Activity::Running && after == Activity::Submitted);
  if (starts) {
    // The clock restarts whether or not a prompt is pending, so a turn that began without one is
    // still timed.
    timing_.insert_or_assign(launch, Timing{std::nullopt, at_ms});
    auto it = pending_.find(launch);
    if (it == pending_.end()) return false;
    auto [turn, prompted] = std::move(it->second);
    // Removed before the window check: a prompt from 16000 ms ago is dropped for good, while one
    // stamped later than at_ms counts as 0 ms old.
    pending_.erase(it);
    if (std::max(0.0, at_ms - prompted) > prompt_window_ms) return false;
    auto& list = turns_[launch];
    list.push_back(std::move(turn));
    // The oldest entries go first: at 301 turns one is erased.
    if (list.size() > max_turns) list.erase(list.begin(), list.end() - max_turns);
    return true;
  }
  if (before != Activity::Idle && after == Activity::Idle)
    if (auto it = timing_.find(launch); it != timing_.end() && !it->second.ended)
      it->second.ended = at_ms;
  return false;
}

void TurnLog::retain(const std::set<std::string>& launches) {
  auto keep = [&](auto& map) {
    std::erase_if(map, [&](const auto& entry) { return !launches.contains(entry.first); });
  };
  keep(turns_);
  keep(pending_);
  keep(timing_);
}

std::vector<Turn> TurnLog::turns(const std::string& launch) const {
  auto it = turns_.find(launch);
  return it == turns_.end() ? std::vector<Turn>{} : it->second;
}

std::optional<Timing> TurnLog::timing(const std::string& launch) const {
  auto it = timing_.find(launch);
  if (it == timing_.end()) return std::nullopt;
  return it->second;
}

std::string duration_label(std::uint64_t s) {
  if (s < 60) return fmt::format("{}秒", s);
  if (s < 3600) return fmt::format("{}分{:02}秒", s / 60, s % 60);
  return fmt::format("{}时{:02}分", s / 3600, (s % 3600) / 60);
}

std::optional<std::string> turn_time(const std::optional<Timing>& timing,
                                     const protocol::Session& session, double now_ms) {
  if (!timing) return std::nullopt;
  const auto seconds = [](double from, double to) {
    // A negative span becomes 0 and fractions are cut: 1999 ms gives 1 second.
    return static_cast<std::uint64_t>(std::max(0.0, to - from) / 1000);
  };
  if (!timing->ended) {
    const bool live = session.phase == domain::LaunchPhase::Starting ||
                      session.phase == domain::LaunchPhase::Running;
    if (!live) return std::nullopt;
    return duration_label(seconds(timing->started, now_ms));
  }
  if (!display::last_result(session)) return std::nullopt;
  return fmt::format("用时 {}", duration_label(seconds(timing->started, *timing->ended)));
}

}  // namespace tarv::app::turn_log
