// Closing the window while documents are unsaved: the user chooses to
// save them all first (the window stays when any save conflicts or its
// outcome is unknown), to drop them, or to keep the window.

#include "files/right_panel_view.hpp"

namespace tarv::app::files {

namespace {

constexpr std::string_view not_all_saved =
    "文件未全部保存，窗口和草稿仍保留；请检查冲突或未确认的保存结果。";
constexpr std::string_view still_saving = "文件仍在保存，暂不能丢弃或关闭；请等待保存结果。";
constexpr auto save_deadline = std::chrono::seconds(20);
constexpr ui::Millis save_poll{100};

}  // namespace

RightPanelView::CloseCheck RightPanelView::check_close(CloseDone done, Cx& cx) {
  if (!store_) return {true, {}};
  const auto work = unsaved_work();
  if (work.saving) return {false, "文件正在保存，请等待结果后再关闭；当前窗口和草稿会保留。"};
  if (!work.dirty) return {true, {}};
  if (close_prompt_open_) return {false, {}};
  close_prompt_open_ = true;
  auto self = cx.weak_entity();
  cx.app().dialogs().prompt(
      {ui::PromptLevel::Warning,
       "有未保存的文件，仍然关闭窗口？",
       "草稿在会话间共享；后台 CLI 会继续运行。保存遇到冲突或未知结果时保留窗口。",
       {"取消", "全部保存并关闭", "丢弃并关闭"}},
      [self, done](std::optional<std::size_t> answer) {
        self.update([&](RightPanelView& r, Cx& cx) {
          r.close_task_ =
              cx.spawn([answer, done](ui::WeakEntity<RightPanelView> weak) -> ui::Task<> {
                bool saved = false;
                if (answer == 1u) {
                  ui::Executor* executor = nullptr;
                  double deadline = 0;
                  if (!weak.update([&](RightPanelView& r, Cx& cx) {
                        r.store_->update(
                            [](DocumentStore& s, DocumentStore::Cx& scx) { s.save_all(scx); });
                        executor = &cx.executor();
                        deadline = executor->clock().now_ms() +
                                   std::chrono::duration<double, std::milli>(save_deadline).count();
                      }))
                    co_return;
                  for (;;) {
                    documents::UnsavedWork work;
                    if (!weak.update([&](RightPanelView& r, Cx&) { work = r.unsaved_work(); }))
                      co_return;
                    if (!work.saving) {
                      saved = !work.dirty;
                      break;
                    }
                    if (executor->clock().now_ms() >= deadline) break;
                    co_await executor->sleep(save_poll);
                  }
                }
                weak.update([&](RightPanelView& r, Cx& cx) {
                  r.close_prompt_open_ = false;
                  const auto work = r.unsaved_work();
                  if (!answer || *answer == 0) return;
                  if (work.saving)
                    return done(false, std::string(*answer == 1 ? not_all_saved : still_saving));
                  if (*answer == 1 && (work.dirty || !saved))
                    return done(false, std::string(not_all_saved));
                  done(true, {});
                  cx.notify();
                });
              });
        });
      });
  return {false, {}};
}

}  // namespace tarv::app::files
