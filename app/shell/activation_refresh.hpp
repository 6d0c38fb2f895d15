#pragma once
// What the window refreshes when it becomes active again, from what it
// shows and what it last heard: the open settings page re-reads itself;
// otherwise an empty workspace (no archived page over it) considers its
// agent readiness check; and the service's report on itself is asked again
// only while it said something worth watching (an outdated or moved
// service, holders of an older build) or the status line asks the user to
// grant folder access.

#include <optional>

#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::activation {

struct Inputs {
  bool settings_shown = false;
  bool settings_view = false;  // the settings page has its view
  bool archive_shown = false;
  bool session_selected = false;
  bool ready = false;  // the connection is ready
  // The service's last report on itself on this connection.
  const std::optional<protocol::CoreStatusResult>* core_status = nullptr;
  bool status_asks_for_access = false;
};

struct Refresh {
  bool settings = false;
  bool readiness = false;
  bool service_health = false;
};

Refresh on_activation(const Inputs& in);

}  // namespace tarv::app::activation
