// The window's side of one session's actions: what archiving, restoring,
// stopping and restarting read of the selection and the lists, their
// requests through the one mutation path, and the acknowledgement of a
// session's attention.

#include <chrono>

#include "navigation/selection.hpp"
#include "operations/acknowledge.hpp"
#include "root/desktop.hpp"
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
  mutations_.mutate<client::AttentionAck>(
      mutation_host(), *this,
      operations::acknowledge_params(*s, selection_.navigated(), now.count()), {}, cx);
}

}  // namespace tarv::app
