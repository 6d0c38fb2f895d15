#pragma once
// The requests that start a sync on a ready connection, in their order:
// the notifications are subscribed first (so no change after the snapshot
// is missed), the window says it watches, the snapshot is asked for, then
// the navigation the service kept while no window listened. Run on a
// background thread: each is a blocking call.

#include <optional>

#include "tarv/client/core_client.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/navigation.hpp"

namespace tarv::app::sync {

struct SyncStart {
  client::Receiver<json::Value> notifications;
  json::Value reply;  // the snapshot
  std::optional<protocol::Navigation> pending;
};

client::Result<SyncStart> start_sync(client::CoreClient& client);

}  // namespace tarv::app::sync
