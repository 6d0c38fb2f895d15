/*
 * Reduces a session to the few facts the panes use, and passes performance events on only while
 * logging is on.
 */
#include "panes/hosted_window.hpp"

#include "shell/perf.hpp"

namespace tarv::app::panes {

SessionFacts session_facts(const protocol::Session& s) {
  return {s.launch_id, s.cwd, s.details.archived, s.session_id};
}

void pane_perf_log(std::string_view event, const json::Value& fields) {
  if (perf::enabled()) perf::log(event, fields);
}

}  // namespace tarv::app::panes
