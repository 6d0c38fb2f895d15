#pragma once
// The turns of every run as the window sees them: the turn log, fed by the
// prompts submitted in the panes and by each change of the synced list,
// and the turn markers it hands the live terminal views.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panes/live_terminals.hpp"
#include "sync/session_sync.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "terminal/turn_log.hpp"

namespace tarv::app::panes {

class TurnWatch {
 public:
  // The list as it stands just before a change from the service: what the
  // watch saw of it is read again only when the window changed the list
  // since (a page of older sessions, a held order), so a delta costs the
  // sessions it places, not ten thousand copies.
  void before(const sync::SessionData& data);
  // The list changed since `before`: the turns that started or ended are
  // filed, and the views of the runs whose turns changed are handed their
  // new markers.
  void observe(const sync::SessionData& data, double now_ms, const LiveTerminals& live);
  void prompt(const std::string& launch, std::string_view text, double now_ms) {
    log_.prompt(launch, text, now_ms);
  }
  // Every live view takes its run's turns (an unchanged list costs
  // nothing there).
  void hand_all(const LiveTerminals& live) const { hand(live.launches(), live); }

  // How long the run's current or last turn took, for the headers.
  std::optional<std::string> turn_time(const protocol::Session& s, double now_ms) const {
    return turn_log::turn_time(log_.timing(s.launch_id), s, now_ms);
  }
  const turn_log::TurnLog& log() const { return log_; }
  // Whether the last change it observed was followed through the sessions
  // it placed (not read whole).
  bool followed() const { return followed_; }

 private:
  // Each listed session's launch and activity, in list order.
  using Seen = std::vector<std::pair<std::string, turn_log::Activity>>;

  // The positions the list's recorded edits placed since `seen_at_`, in
  // list order; none when they do not span from there or did more than
  // replace sessions of the same launches in place.
  std::optional<std::vector<std::size_t>> placed_since(const sync::SessionData& data) const;
  void follow(const std::vector<protocol::Session>& sessions, const std::vector<std::size_t>& at,
              double now_ms, std::vector<std::string>& changed);
  void look(const std::vector<protocol::Session>& sessions, double now_ms,
            std::vector<std::string>& changed);
  void hand(const std::vector<std::string>& launches, const LiveTerminals& live) const;

  turn_log::TurnLog log_;
  Seen seen_;
  // The list's change count `seen_` mirrors.
  std::optional<std::uint64_t> seen_at_;
  bool followed_ = false;
};

}  // namespace tarv::app::panes
