// A success notice in the status line has done its work once read: it goes
// after a few seconds, unless another text took its place meanwhile.
// Warnings and progress texts stay until something replaces them.

#include "root/desktop.hpp"

namespace tarv::app {

namespace {
constexpr ui::Millis success_notice_time{5000};
}  // namespace

void Desktop::dismiss_success_notice_later(ui::Context<Desktop>& cx) {
  const bool success = !status_.empty() && status_tone_ && status_tone_->first == status_ &&
                       status_tone_->second == status::NoticeTone::Success;
  if (!success) {
    notice_task_text_.clear();
    notice_task_.reset();
    return;
  }
  if (notice_task_text_ == status_ && notice_task_.valid() && !notice_task_.done()) return;
  notice_task_text_ = status_;
  notice_task_ = cx.spawn([text = status_](ui::WeakEntity<Desktop> self) -> ui::Task<> {
    auto entity = self.upgrade();
    if (!entity) co_return;
    auto& executor = entity->update(
        [](Desktop&, ui::Context<Desktop>& cx) -> ui::Executor& { return cx.executor(); });
    entity.reset();
    co_await executor.sleep(success_notice_time);
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (d.status_ != text) return;
      d.status_.clear();
      d.status_tone_.reset();
      d.notice_task_text_.clear();
      cx.notify();
    });
  });
}

}  // namespace tarv::app
