/*
 * Holds one report in flight and one slot behind it; what sent() returns is not yet in flight and
 * must go through offer() again.
 */
#include "shell/presence_outbox.hpp"

#include <utility>

namespace tarv::app::presence {

std::optional<Report> Outbox::offer(Report report) {
  if (in_flight_) {
    waiting_ = std::move(report);
    return std::nullopt;
  }
  in_flight_ = true;
  return report;
}

std::optional<Report> Outbox::sent() {
  in_flight_ = false;
  return std::exchange(waiting_, std::nullopt);
}

void Outbox::reset() {
  in_flight_ = false;
  waiting_.reset();
}

}  // namespace tarv::app::presence
