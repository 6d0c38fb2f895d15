// What a hand-off of selected material (handoff::HandOff) reads and
// changes of the window.
#include "handoff/hand_off.hpp"
#include "operations/operation_texts.hpp"
#include "root/desktop.hpp"
#include "sidebar/triage.hpp"
#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app {

// Builds the one table through which the hand-off reaches the window, as small functions that take
// the `Desktop` they act on. The readers give it the sessions, the selection and its epoch, the
// folder's rows and the wording for a run. The others select a run, lend the pipeline and the task
// objects, and report the outcome. The functions capture nothing, so the same static table serves
// whichever window is passed in.
const handoff::HandOff::Host<Desktop>& Hosts::handoff_host() {
  static const handoff::HandOff::Host<Desktop> host{
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        // The spelled-out return type keeps this a reference to the synced list; a deduced one
        // would copy the whole vector.
        return d.connection_.data().sessions;
      },
      .selected = [](const Desktop& d) { return d.selected_session(); },
      .selected_launch = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .selection_epoch = [](const Desktop& d) { return d.selection_.epoch(); },
      .folder = [](const Desktop& d) { return d.options_.cwd.string(); },
      .folder_rows = [](const Desktop& d,
                        const std::string& folder) { return d.column_.folder_sessions(d, folder); },
      .title =
          [](const Desktop& d, const protocol::Session& s) {
            return activity::session_title(s, d.connection_.data().launchers);
          },
      .status_word =
          [](const Desktop& d, const protocol::Session& s) {
            return std::string(display::signal(s, d.connection_.data().synced).label);
          },
      .current_connection =
          [](const Desktop& d, std::uint64_t generation) {
            // Lets a reply that comes late be checked against the connection it was asked on.
            return d.connection_.current(generation);
          },
      .client = [](const Desktop& d) { return d.connection_.client(); },
      .live_view = [](const Desktop& d, const std::string& launch) { return d.live_.view(launch); },
      .select_run =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            // Selecting is skipped when the run is already selected. An empty selection never
            // equals a launch id, so it also leads to a selection.
            if (d.selection_.launch() != launch) d.selecting(cx).launch(launch);
            // Set in both cases, so a run that was already selected gets the keys too.
            d.focus_terminal_ = true;
          },
      .action_ready = [](Desktop& d, ui::Context<Desktop>& cx) { return d.action_ready(cx); },
      .pipeline = [](Desktop& d) -> OperationPipeline& { return d.pipeline_; },
      .tasks = [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      .operation_task = [](Desktop& d) -> ui::Task<>& { return d.mutations_.task(); },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .warn = [](Desktop& d,
                 std::string text) { d.set_notice(status::NoticeTone::Warning, std::move(text)); },
      .succeed =
          [](Desktop& d, std::string text) {
            d.set_notice(status::NoticeTone::Success, std::move(text));
          },
      .failure_text = [](const client::Error& e) { return commands::operation_error_message(e); },
      .is_refusal = [](const client::Error& e) { return commands::is_refusal(e); }};
  return host;
}

}  // namespace tarv::app
