#include "shell/tasks.hpp"

#include <algorithm>

namespace tarv::tasks {

namespace {
ui::Task<> watch(ui::Task<> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}
}  // namespace

void Tasks::push_on(ui::Executor& executor, ui::Task<> task) {
  std::erase_if(entries_, [](const Entry& e) { return *e.done; });
  auto done = std::make_shared<bool>(false);
  auto watcher = executor.spawn(watch(std::move(task), done));
  entries_.push_back({std::move(done), std::move(watcher)});
}

void Tasks::clear() {
  auto entries = std::move(entries_);
  entries_.clear();
  entries.clear();  // dropping a watcher cancels it and the task it awaits
}

}  // namespace tarv::tasks
