#include "shell/set_aside_notice.hpp"

#include <algorithm>

namespace tarv::app {

void SetAsideNotice::add(std::span<const settings_file::SetAside> items) {
  for (const auto& item : items) {
    if (std::ranges::find(known_, item) != known_.end()) continue;
    known_.push_back(item);
    waiting_.push_back(item);
  }
}

std::optional<std::string> SetAsideNotice::take(const std::string& status, bool line_free) {
  if (waiting_.empty()) return std::nullopt;
  const bool still_shown = !shown_.empty() && status == shown_;
  if (!line_free && !still_shown) return std::nullopt;
  // Files said in a notice that is gone by now are not said again.
  if (!still_shown) shown_items_.clear();
  shown_items_.insert(shown_items_.end(), waiting_.begin(), waiting_.end());
  waiting_.clear();
  shown_ = settings_file::notice_text(shown_items_);
  return shown_;
}

}  // namespace tarv::app
