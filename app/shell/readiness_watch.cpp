/*
 * Decides when agent readiness is checked and whether a reported agent list counts as a change.
 * Both checks hold no state of their own and leave the work to run_check and the namespace's
 * refresh_on_activate once their guards pass.
 */
#include "shell/readiness_watch.hpp"

#include <utility>

namespace tarv::readiness {

bool ReadinessWatch::agents_changed(std::vector<std::string> names) {
  // Must come before the move, which takes the contents of names. With nothing stored yet it is
  // false, and the vector comparison is order-sensitive, so a, b followed by b, a counts as a
  // change.
  const bool changed = agents_ && *agents_ != names;
  agents_ = std::move(names);
  return changed;
}

void ReadinessWatch::first_check(const std::shared_ptr<client::CoreClient>& client, ui::App& app) {
  if (get(app) || !client) return;
  run_check(client, false, app);
}

void ReadinessWatch::refresh_on_activate(const std::shared_ptr<client::CoreClient>& client,
                                         ui::App& app) {
  if (!client || client->connection_state() != tarv::client::ConnectionState::Ready) return;
  const auto* record = get(app);
  if (!record || !wanted_on_activation(*record)) return;
  readiness::refresh_on_activate(client, true, app);
}

}  // namespace tarv::readiness
