#pragma once
// What the window last told the service about the user's presence, and the
// rules for when to tell it again: at every change, and while the window
// is active at least every 25 seconds (the heartbeat).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::app::presence {

inline constexpr double heartbeat_ms = 25000;

struct Reported {
  std::optional<std::string> viewing_session;
  bool active = false;
  std::uint8_t scheme = 1;  // 0 light, 1 dark, 2 black
  double sent_at = 0;       // monotonic ms
};

// "paper", "graphite" or "black".
std::string_view theme_name(std::uint8_t scheme);

enum class Sync : unsigned char {
  Report,         // send a report now
  KeepHeartbeat,  // nothing new: make sure the heartbeat runs
  StopHeartbeat,  // nothing new, the window is inactive: no heartbeat
};
// The presence sync's decision for the window's state now.
Sync decide(const std::optional<Reported>& last, bool active,
            const std::optional<std::string>& viewing, std::uint8_t scheme, double now);

struct Beat {
  bool stop_task = false;  // clear the heartbeat's own slot
  std::optional<Reported> report;
};
// One heartbeat step; a report re-stamps `last`.
Beat heartbeat(std::optional<Reported>& last, bool connected, std::uint8_t scheme, double now);

}  // namespace tarv::app::presence
