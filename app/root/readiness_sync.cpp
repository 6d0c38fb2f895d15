// The window's side of the agent readiness record: the first check once
// connected, a fresh one when the window comes back and the record may be
// out of date, and the launcher catalogue reloaded when the agents the
// service reports change.

#include "root/desktop.hpp"
#include "shell/readiness.hpp"

namespace tarv::app {

void Desktop::watch_readiness(ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  readiness_subscription_ = app_.observe_global<readiness::Readiness>([self] {
    self.update([](Desktop& d, ui::Context<Desktop>& cx) { d.readiness_changed(cx); });
  });
}

void Desktop::readiness_changed(ui::Context<Desktop>& cx) {
  const auto* record = readiness::get(app_);
  if (!record) return;
  auto names = readiness::agent_names(*record);
  // Another set of agents may mean other launchers: ask the catalogue again.
  if (auto ready = connection_.ready();
      readiness_agents_ && *readiness_agents_ != names && ready && current_connection(*ready))
    load_catalog(cx);
  readiness_agents_ = std::move(names);
  cx.notify();
}

void Desktop::first_readiness_check() {
  if (readiness::get(app_) || !connection_.client()) return;
  readiness::run_check(connection_.client(), false, app_);
}

void Desktop::refresh_readiness_on_activate() {
  if (selected_session() || !connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready)
    return;
  const auto* record = readiness::get(app_);
  if (!record || !readiness::wanted_on_activation(*record)) return;
  readiness::refresh_on_activate(connection_.client(), true, app_);
}

}  // namespace tarv::app
