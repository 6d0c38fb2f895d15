/*
 * Subscribes, then makes three requests in turn on one client, returning the error of a failed
 * watch or snapshot request at once.
 */
#include "sync/sync_start.hpp"

#include "sync/connection_flow.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app::sync {

client::Result<SyncStart> start_sync(client::CoreClient& client) {
  SyncStart start{client.subscribe_methods(watched_methods()), nullptr, std::nullopt};
  if (auto r = client.call<client::DesktopWatch>(protocol::NoParams{}); !r)
    return std::unexpected(r.error());
  // Kept as raw JSON, the form in which apply_first_snapshot checks the revision before decoding.
  auto reply = client.request("session.watch", json::Value(json::Object()));
  if (!reply) return std::unexpected(reply.error());
  start.reply = std::move(*reply);
  // A pending navigation the service cannot read is lost, never the list.
  auto pending = client.call<client::DesktopNavigationPending>(protocol::NoParams{});
  if (pending) start.pending = std::move(pending->navigation);
  return start;
}

}  // namespace tarv::app::sync
