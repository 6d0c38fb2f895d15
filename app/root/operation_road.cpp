// What `Desktop` lends the operation flows its areas run: the one
// pipeline, the client and its current generation, the guard's refusal,
// the status line and the task list.

#include "root/desktop.hpp"

namespace tarv::app {

const operations::Road<Desktop>& Desktop::road() {
  static const operations::Road<Desktop> road{
      [](Desktop& d) -> OperationPipeline& { return d.pipeline_; },
      [](Desktop& d) { return d.connection_.client(); },
      [](const Desktop& d, std::uint64_t generation) { return d.current_connection(generation); },
      [](Desktop& d, ui::Context<Desktop>& cx) { return d.action_ready(cx); },
      [](const Desktop& d) {
        return !d.pipeline_.refusal(d.connection_state(), d.connection_.data().synced);
      },
      [](Desktop& d) -> std::string& { return d.status_; },
      [](Desktop& d, std::string text) {
        d.set_notice(status::NoticeTone::Warning, std::move(text));
      },
      [](Desktop& d, std::string text) {
        d.set_notice(status::NoticeTone::Success, std::move(text));
      },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; }};
  return road;
}

}  // namespace tarv::app
