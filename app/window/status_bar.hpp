#pragma once
// The status bar: one line at the bottom of the main column, shown only
// while there is something to report (no ready link to the service, a
// session list not yet synchronised, or a right panel hidden because the
// window is narrow). Otherwise an empty 8 px strip stands in its place.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/client/connection_event.hpp"
#include "tarv/domain/launch_phase.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::window {

enum class HiddenPanel : std::uint8_t { None, Files, Changes };

struct StatusBarInputs {
  // None: the window has no client at all.
  std::optional<client::ConnectionState> connection;
  bool synced = false;
  bool in_flight = false;
  bool listed = false;   // the session list holds at least one session
  unsigned needing = 0;  // sessions of the whole list that need the user
  // The selected session's phase, exit code and `physical` label.
  std::optional<domain::LaunchPhase> phase;
  std::optional<std::int32_t> exit_code;
  std::string physical;
  HiddenPanel hidden = HiddenPanel::None;
};

struct StatusBarActions {
  std::function<void()> open_activity;
  std::function<void()> refresh;
  std::function<void()> reconnect;
};

enum class LinkColour : std::uint8_t { Accent, Connected, NotConnected };
struct LinkLabel {
  std::string_view text;
  LinkColour colour;
  friend bool operator==(const LinkLabel&, const LinkLabel&) = default;
};

bool status_bar_shown(const StatusBarInputs& in);
LinkLabel link_label(const StatusBarInputs& in);
// The process segment's text, or none while nothing is selected or the
// selected run is running.
std::optional<std::string> process_text(const StatusBarInputs& in);
std::string_view narrow_note(HiddenPanel hidden);

// Element ids: "status-bar" (or "status-strip" for the empty strip),
// "status-connection", "status-process", "status-attention", "sync",
// "connect".
ui::Element status_bar(const StatusBarInputs& in, std::uint8_t scheme,
                       const StatusBarActions& actions);

}  // namespace tarv::app::window
