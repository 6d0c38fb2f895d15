// A success notice in the status line has done its work once read: it goes
// after a few seconds, unless another text took its place meanwhile.
// Warnings and progress texts stay until something replaces them.

#include "root/notice_dismissal.hpp"

#include "root/desktop.hpp"

namespace tarv::app {

namespace {
constexpr ui::Millis success_notice_time{5000};
}  // namespace

bool dismissed_once_read(const std::string& text,
                         const std::optional<std::pair<std::string, status::NoticeTone>>& given,
                         const std::optional<operations::ArchiveUndo>& undo) {
  if (text.empty()) return false;
  const auto tone = given && given->first == text ? given->second : status::notice(text);
  // The undo button shows beside its sentence for as long as the offer
  // lasts: the offer's own timer ends both.
  return tone == status::NoticeTone::Success && !(undo && undo->text == text);
}

void Desktop::dismiss_success_notice_later(ui::Context<Desktop>& cx) {
  const bool success = dismissed_once_read(status_, status_tone_, undo_);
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
