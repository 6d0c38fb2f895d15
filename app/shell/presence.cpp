/*
 * Decides when the service hears about presence again: decide() compares the current state with
 * the last report, and heartbeat() repeats that report with a new time, or asks to stop once it
 * was inactive.
 */
#include "shell/presence.hpp"

#include <cmath>

namespace tarv::app::presence {

std::string_view theme_name(std::uint8_t scheme) {
  if (scheme == 0) return "paper";
  if (scheme == 2) return "black";
  return "graphite";
}

Sync decide(const std::optional<Reported>& last, bool active,
            const std::optional<std::string>& viewing, std::uint8_t scheme, double now) {
  const bool same =
      last && last->active == active && last->viewing_session == viewing && last->scheme == scheme;
  if (!same) return Sync::Report;
  if (!active) return Sync::StopHeartbeat;
  // Whole seconds count: 24,999 ms gives 24 and keeps waiting, 25,000 ms gives 25 and reports.
  if (std::floor((now - last->sent_at) / 1000) < heartbeat_ms / 1000) return Sync::KeepHeartbeat;
  return Sync::Report;
}

Beat heartbeat(std::optional<Reported>& last, bool connected, std::uint8_t scheme, double now) {
  if (!connected || !last) return {};
  if (!last->active) return {.stop_task = true, .report = std::nullopt};
  last = Reported{last->viewing_session, true,
                  scheme == 0 || scheme == 2 ? scheme : std::uint8_t(1), now};
  return {.stop_task = false, .report = last};
}

}  // namespace tarv::app::presence
