// Finding files of the project by name through the service, debounced, so
// that a slow reply to an older query never replaces a newer one.

#include "files/files_view.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app::files {

namespace {

inline constexpr std::uint64_t filter_limit = 50;
inline constexpr int filter_debounce_ms = 80;
// A busy service is asked again a few times before the panel says so.
inline constexpr std::uint32_t busy_retries = 3;

bool search_busy(const client::Error& error) {
  if (!error.rpc()) return false;
  auto refusal = protocol::Refusal::of(error.rpc()->message);
  return refusal && refusal->kind() == protocol::RefusalKind::Busy;
}

}  // namespace

void FilesView::set_filter(std::string text, Cx& cx) {
  filter_ = std::move(text);
  ++filter_seq_;
  filter_failure_.clear();
  if (text::trim_white_space(filter_).empty()) {
    filter_task_.reset();
    searching_ = false;
    hits_.clear();
    cx.notify();
    return;
  }
  searching_ = true;
  start_filter_search(cx);
  cx.notify();
}

void FilesView::start_filter_search(Cx& cx) {
  if (!client_) return;
  const auto seq = filter_seq_;
  const auto generation = client_->generation();
  protocol::SearchQuery query{root_, std::string(text::trim_white_space(filter_)), filter_limit};
  filter_task_ = cx.spawn([seq, generation, query = std::move(query),
                           client = client_](ui::WeakEntity<FilesView> self) mutable -> ui::Task<> {
    for (std::uint32_t attempt = 0;; ++attempt) {
      ui::Executor* executor = nullptr;
      if (!self.update([&](FilesView&, Cx& cx) { executor = &cx.executor(); })) co_return;
      co_await executor->sleep(ui::Millis(filter_debounce_ms << std::min(attempt, 4u)));
      auto rx = runtime::background(
          *executor, [client, query] { return client->call<client::FilesFind>(query); });
      std::optional<client::Result<protocol::FindResult>> result;
      if (rx) result = co_await rx->recv();
      const bool retry =
          result && !*result && search_busy(result->error()) && attempt < busy_retries;
      if (retry) continue;
      self.update([&](FilesView& v, Cx& cx) {
        v.apply_filter_result(seq, generation, attempt, std::move(result), cx);
      });
      co_return;
    }
  });
}

void FilesView::apply_filter_result(std::uint64_t seq, std::uint64_t generation,
                                    std::uint32_t attempt,
                                    std::optional<client::Result<protocol::FindResult>> result,
                                    Cx& cx) {
  (void)attempt;
  if (seq != filter_seq_) return;
  if (!client_ || client_->generation() != generation) {
    // Asked on a connection that has gone: ask again on the new one rather
    // than leaving the list saying it is still filtering.
    start_filter_search(cx);
    return;
  }
  searching_ = false;
  hits_.clear();
  filter_failure_.clear();
  if (result && *result) {
    hits_ = std::move((*result)->matches);
  } else if (result && search_busy(result->error())) {
    filter_failure_ = "项目搜索繁忙，请稍后再试";
  } else {
    filter_failure_ =
        "筛选失败：" + (result ? result->error().render() : std::string("搜索任务已结束"));
  }
  cx.notify();
}

void FilesView::clear_filter(Cx& cx) {
  ++filter_seq_;
  filter_task_.reset();
  searching_ = false;
  filter_.clear();
  hits_.clear();
  filter_failure_.clear();
  if (filter_input_)
    filter_input_->update(
        [](input::TextInput& t, input::TextInput::Cx& tcx) { t.set_text("", tcx); });
  cx.notify();
}

}  // namespace tarv::app::files
