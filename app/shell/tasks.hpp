#pragma once
// The UI tasks a view keeps waiting for background results, cancelled
// together when the view goes (or on `clear`). Finished entries are pruned
// lazily, when the next task is pushed.

#include <memory>
#include <vector>

#include "tarv/ui/executor.hpp"

namespace tarv::tasks {

class Tasks {
 public:
  Tasks() = default;
  Tasks(Tasks&&) = default;
  Tasks& operator=(Tasks&&) = default;
  ~Tasks() { clear(); }

  void push_on(ui::Executor& executor, ui::Task<> task);
  void clear();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<bool> done;
    ui::Task<> watcher;
  };
  std::vector<Entry> entries_;
};

}  // namespace tarv::tasks
