#include "operations/pipeline.hpp"

namespace tarv::app {

std::optional<std::string_view> refusal(bool in_flight,
                                        std::optional<client::ConnectionState> state, bool synced) {
  if (in_flight) return busy_text;
  if (!state || *state != client::ConnectionState::Ready) return not_connected_text;
  if (!synced) return not_synced_text;
  return std::nullopt;
}

}  // namespace tarv::app
