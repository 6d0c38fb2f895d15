// The window's side of archiving and restoring one session: what the
// session actions read of the selection and the lists, the two planned
// requests through the one mutation path, the acknowledgement of a
// session's attention, and what a succeeded archive or restore does to
// the panes and the selection.

#include <chrono>

#include "navigation/selection.hpp"
#include "operations/acknowledge.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

const operations::SessionActions::Host<Desktop>& Desktop::session_actions_host() {
  static const operations::SessionActions::Host<Desktop> host{
      [](Desktop& d) -> operations::SessionActions& { return d.session_actions_; },
      road(),
      [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.archived_sessions_.page().rows;
      },
      [](const Desktop& d) -> const std::optional<std::string>& { return d.selection_.launch(); },
      [](const Desktop& d) -> const std::optional<protocol::Session>& {
        return d.selection_.record();
      },
      [](const Desktop& d) { return d.selection_.epoch(); },
      [](const Desktop& d, const protocol::Session& s) {
        return activity::session_title(s, d.connection_.data().launchers);
      },
      [](Desktop& d, protocol::ArchiveParams params, operations::MutationExtras extras,
         ui::Context<Desktop>& cx) {
        d.mutate<client::SessionArchive>(std::move(params), std::move(extras), cx);
      },
      [](Desktop& d, protocol::RecoveryParams params, operations::MutationExtras extras,
         ui::Context<Desktop>& cx) {
        d.mutate<client::SessionRestore>(std::move(params), std::move(extras), cx);
      }};
  return host;
}

void Desktop::archive(ui::Context<Desktop>& cx) {
  session_actions_.archive(selected_session(), *this, session_actions_host(), cx);
}

void Desktop::restore(const std::string& session_id, ui::Context<Desktop>& cx) {
  session_actions_.restore(session_id, *this, session_actions_host(), cx);
}

void Desktop::acknowledge(ui::Context<Desktop>& cx) {
  const auto* s = selected_session();
  if (!s) return;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  mutate<client::AttentionAck>(
      operations::acknowledge_params(*s, selection_.navigated(), now.count()), {}, cx);
}

// A restored or restarted run takes the place of the old one: its panes
// keep their places and it becomes the selection.
void Desktop::rebind_restored(const protocol::Session& session, ui::Context<Desktop>& cx) {
  if (const auto* selected = selected_session(); selected &&
                                                 selected->session_id == session.session_id &&
                                                 selected->launch_id != session.launch_id) {
    const auto old_launch = selected->launch_id;
    DesktopPanes w(*this, cx);
    panes_.rename_pane(w, old_launch, session.launch_id);
  }
  selection_.show(session.launch_id, std::nullopt);
  options_.cwd = session.cwd;
  archived_sessions_.set_shown(false);
  save_view();
}

// An archived run leaves every layout at once and the selection moves to
// the next session of its project.
void Desktop::leave_archived(const std::string& launch, ui::Context<Desktop>& cx) {
  DesktopPanes w(*this, cx);
  panes_.drop_archived(w, launch);
  panes_.move_off_archived(w, {launch});
}

}  // namespace tarv::app
