#pragma once
// A service call on a thread of its own whose one result is applied to an
// entity on the UI thread: `apply(self, result, cx)` runs with the value,
// or with nothing when the job ended without one (it threw or no thread
// could be started). The waiting task joins the entity's task list, so it
// ends with the entity; a result for an entity that is gone is dropped.

#include <optional>
#include <type_traits>
#include <utility>

#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "tarv/ui/entity.hpp"

namespace tarv::runtime {

template <class T, class Job, class Apply>
void call_then(T& self, ui::Context<T>& cx, tasks::Tasks& tasks, Job job, Apply apply) {
  using R = std::invoke_result_t<Job&>;
  auto rx = background(cx.executor(), std::move(job));
  if (!rx) {
    std::optional<R> none;
    apply(self, none, cx);
    return;
  }
  tasks.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), apply = std::move(apply)](
                                            ui::WeakEntity<T> weak) mutable -> ui::Task<> {
    std::optional<R> result = co_await rx.recv();
    weak.update([&](T& t, ui::Context<T>& cx) { apply(t, result, cx); });
  }));
}

}  // namespace tarv::runtime
