#pragma once
// Which runs the pane area keeps views for in a frame: the runs of the
// kept panes, then hidden runs while they live, up to a cap (the least
// recently shown going first), so that showing a run again needs no new
// attach; and the panes that follow their session to a new launch (a
// restart) instead of closing.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panes/live_terminals.hpp"
#include "panes/pane_state.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::panes {

RunPhase run_phase(domain::LaunchPhase phase);

class PaneRuns {
 public:
  // What a frame reads of the window.
  struct Inputs {
    const std::vector<protocol::Session>& sessions;
    const api::Launchers& launchers;
    // The selected run, and the record kept for it when the list lacks it.
    const std::optional<std::string>& selected;
    const std::optional<protocol::Session>& selected_record;
  };

  // The runs of the `kept` panes (those in `visible` shown), then the
  // hidden runs whose views stay alive; `now_ms` on the window's clock.
  std::vector<PaneRun> runs(const std::vector<std::string>& kept,
                            const std::vector<std::string>& visible, const Inputs& in,
                            const LiveTerminals& live, double now_ms);

  // A launch that left the synced list while its session stayed hands its
  // panes to the session's new launch before the prune would close them.
  void follow_relaunches(PaneState& panes, PaneWindow& w,
                         const std::vector<protocol::Session>& sessions, bool synced);

 private:
  void keep_hidden(const std::vector<std::string>& kept, const std::vector<std::string>& visible,
                   const Inputs& in, const LiveTerminals& live, double now_ms,
                   std::vector<PaneRun>& runs);

  // When each run was last shown in a pane, so that hidden views beyond
  // the cap go least recently shown first.
  std::map<std::string, double> last_shown_;
  // The session of every shown launch in the last synced list.
  std::map<std::string, std::string> launch_sessions_;
};

}  // namespace tarv::app::panes
