/*
 * Formats warnings for a caller-supplied sink up to a limit, then sends one closing notice and
 * drops the rest.
 */
#include "tarv/terminal/session_log.hpp"

#include <utility>

namespace tarv::terminal {

SessionLog::SessionLog(std::string name, Out out, std::size_t limit)
    : name_(std::move(name)), out_(std::move(out)), limit_(limit) {}

void SessionLog::warn(std::string_view scope, std::string_view message) {
  if (!out_) return;
  std::string line;
  {
    std::lock_guard lock(mutex_);
    if (logged_ < limit_) {
      ++logged_;
      line = name_ + ": " + std::string(scope) + ": " + std::string(message);
    } else if (!dropped_) {
      dropped_ = true;
      line = name_ + ": further terminal warnings are not logged";
    } else {
      return;
    }
  }
  // Runs after the lock is released, so a sink that warns again does not block on mutex_.
  out_(line);
}

}  // namespace tarv::terminal
