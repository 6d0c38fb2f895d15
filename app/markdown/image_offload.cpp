#include "markdown/image_offload.hpp"

#include <utility>

namespace tarv::markdown {

namespace {

ui::Task<> run_check(ui::Executor& executor, ImageCheckWork work) {
  auto then = co_await executor.background(std::move(work));
  if (then) then();
}

}  // namespace

ImageCheckOffload background_checks(ui::Executor& executor) {
  return [&executor](ImageCheckWork work) {
    // Nothing holds the task: it ends by itself, and what it hands back
    // only reaches the checks while they still exist.
    executor.spawn(run_check(executor, std::move(work))).detach();
  };
}

}  // namespace tarv::markdown
