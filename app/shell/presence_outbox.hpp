#pragma once
// The presence reports leave one at a time and in order: while one is on
// its way, only the newest further state waits, so an older "active" can
// never reach the service after a newer "inactive".

#include <cstdint>
#include <optional>
#include <string>

namespace tarv::app::presence {

struct Report {
  bool active = false;
  std::optional<std::string> viewing_session;
  std::uint8_t scheme = 1;
  friend bool operator==(const Report&, const Report&) = default;
};

class Outbox {
 public:
  // The report to send now, or none when one is on its way (this one then
  // waits, replacing any older one waiting).
  std::optional<Report> offer(Report report);
  // The report on its way was answered (or failed): the waiting one, if
  // any, to offer next.
  std::optional<Report> sent();
  // A new connection: nothing is on its way on it, nothing waits.
  void reset();

 private:
  bool in_flight_ = false;
  std::optional<Report> waiting_;
};

}  // namespace tarv::app::presence
