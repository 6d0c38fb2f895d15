/*
 * Decides whether an operation may start, and gives a started one its request ids and in-flight
 * mark. `start` does not consult `refusal` itself, so callers ask first.
 */
#include "operations/pipeline.hpp"

#include <algorithm>

#include "tarv/client/operations.hpp"

namespace tarv::app {

std::optional<std::string_view> refusal(bool in_flight,
                                        std::optional<client::ConnectionState> state, bool synced) {
  if (in_flight) return busy_text;
  if (!state || *state != client::ConnectionState::Ready) return not_connected_text;
  if (!synced) return not_synced_text;
  return std::nullopt;
}

OperationPipeline::Ticket OperationPipeline::start(std::size_t requests) {
  Ticket t;
  // A count of 0 still yields one id, so `front()` below is valid.
  for (std::size_t i = 0; i < std::max<std::size_t>(requests, 1); ++i)
    t.request_ids.push_back(api::request_id());
  last_request_id_ = t.request_ids.front();
  unconfirmed_ = false;
  // Move assignment empties the temporary guard, so its destruction leaves `busy_` set until the
  // ticket's guard goes.
  t.guard = OperationGuard(busy_);
  return t;
}

}  // namespace tarv::app
