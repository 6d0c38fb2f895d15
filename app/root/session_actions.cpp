// The window's side of one session's actions: what archiving, restoring,
// stopping and restarting read of the selection and the lists, their
// requests through the one mutation path, and the acknowledgement of a
// session's attention.

#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

// The table is built once, on the first call, and road() is read only then. No lambda captures
// anything: each gets its Desktop as an argument, so one table serves whichever window asks.
const operations::SessionActions::Host<Desktop>& Hosts::session_actions_host() {
  // The entries are positional, so their order has to follow the members of Host. Some neighbours
  // share a signature, such as the two session lists below, and swapping those would still
  // compile.
  static const operations::SessionActions::Host<Desktop> host{
      [](Desktop& d) -> operations::SessionActions& { return d.session_actions_; },
      road(),
      [](const Desktop& d) -> const std::vector<protocol::Session>& {
        // The list the connection holds; the entry after it gives the rows of the archived page
        // instead.
        return d.connection_.data().sessions;
      },
      [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.archived_sessions_.page().rows;
      },
      [](const Desktop& d) -> const std::optional<std::string>& { return d.selection_.launch(); },
      [](const Desktop& d) -> const std::optional<protocol::Session>& {
        // A reference into the selection, not a copy: a caller that needs the record after
        // changing the selection has to copy it first.
        return d.selection_.record();
      },
      [](const Desktop& d) { return d.selection_.epoch(); },
      [](const Desktop& d, const protocol::Session& s) {
        return activity::session_title(s, d.connection_.data().launchers);
      },
      [](Desktop& d, protocol::ArchiveParams params, operations::MutationExtras extras,
         ui::Context<Desktop>& cx) {
        // The extras come from the caller and are moved along with the params, as for restore and
        // restart; stop and the acknowledgement pass empty ones.
        d.mutations_.mutate<client::SessionArchive>(mutation_host(), d, std::move(params),
                                                    std::move(extras), cx);
      },
      [](Desktop& d, protocol::RecoveryParams params, operations::MutationExtras extras,
         ui::Context<Desktop>& cx) {
        d.mutations_.mutate<client::SessionRestore>(mutation_host(), d, std::move(params),
                                                    std::move(extras), cx);
      },
      [](const Desktop& d) { return d.selected_session(); },
      [](Desktop& d, protocol::StopTarget target, ui::Context<Desktop>& cx) {
        d.mutations_.mutate<client::SessionStop>(mutation_host(), d, std::move(target), {}, cx);
      },
      [](Desktop& d, protocol::RestartParams params, operations::MutationExtras extras,
         ui::Context<Desktop>& cx) {
        d.mutations_.mutate<client::SessionRestart>(mutation_host(), d, std::move(params),
                                                    std::move(extras), cx);
      },
      [](const Desktop& d) -> const std::optional<protocol::NavigationTarget>& {
        return d.selection_.navigated();
      },
      [](Desktop& d, protocol::InteractionParams params, ui::Context<Desktop>& cx) {
        d.mutations_.mutate<client::AttentionAck>(mutation_host(), d, std::move(params), {}, cx);
      }};
  return host;
}

}  // namespace tarv::app
