#pragma once
// The one timer that wakes the window when the earliest reminder ahead
// falls due: the sidebar then lists that stashed session again. Armed again
// on every frame, it keeps its timer while the earliest reminder stays the
// same.

#include <cstdint>
#include <optional>

#include "sidebar/organize.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::sidebar {

class ReminderTimer {
 public:
  // `next` is the earliest reminder end after `now`; `self` names where
  // this value lives in the window `W` (a `ReminderTimer&(W&)` callable,
  // kept by the timer).
  template <class W, class Self>
  void arm(std::optional<std::int64_t> next, std::int64_t now, Self self, ui::Context<W>& cx) {
    if (!next) {
      timer_.cancel();
      at_.reset();
      return;
    }
    if (timer_.active() && at_ == next) return;
    at_ = next;
    timer_ = ui::Timer(cx.executor(), ui::Millis(organize::reminder_delay(*next, now)),
                       [weak = cx.weak_entity(), self] {
                         weak.update([self](W& w, ui::Context<W>& cx) {
                           self(w).at_.reset();
                           cx.notify();
                         });
                       });
  }

 private:
  std::optional<std::int64_t> at_;
  ui::Timer timer_;
};

}  // namespace tarv::app::sidebar
