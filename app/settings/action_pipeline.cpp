/*
 * Lets one settings action run at a time and decides whether its result still counts. begin hands
 * out a ticket with a sequence number and the connection's generation, and finish compares both
 * with the present. abandon frees the pipeline and outdates the open ticket. status_line puts
 * progress first, then refreshing, then the last status.
 */
#include "settings/action_pipeline.hpp"

namespace tarv::app::settings {

std::optional<Ticket> ActionPipeline::begin(std::string_view progress, bool ready,
                                            std::uint64_t generation) {
  if (busy) return std::nullopt;
  if (!ready) {
    status_text = std::string(not_connected_text);
    return std::nullopt;
  }
  ++seq;
  refreshing = false;
  busy = true;
  progress_text = std::string(progress);
  status_text.clear();
  return Ticket{generation, seq};
}

Finish ActionPipeline::finish(Ticket ticket, std::uint64_t current_generation) {
  // An outdated ticket leaves before busy is cleared, so a late reply cannot end a newer action:
  // once abandon has raised seq from 4 to 5, ticket 4 changes nothing.
  if (ticket.seq != seq) return Finish::Superseded;
  busy = false;
  progress_text.clear();
  if (ticket.generation == current_generation) return Finish::Apply;
  status_text = std::string(connection_changed_text);
  return Finish::ConnectionChanged;
}

void ActionPipeline::abandon() {
  ++seq;
  busy = false;
  progress_text.clear();
}

std::string_view ActionPipeline::status_line() const {
  if (busy) return progress_text;
  if (refreshing) return refreshing_text;
  return status_text;
}

}  // namespace tarv::app::settings
