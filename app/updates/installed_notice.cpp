/*
 * Decides once whether a window announces an installed update; calls made too early leave the
 * decision open.
 */
#include "updates/installed_notice.hpp"

namespace tarv::updates {

std::optional<std::string> InstalledNotice::take(bool synced, bool notice_empty,
                                                 const Updater* updater) {
  if (decided_ || !synced || !notice_empty) return std::nullopt;
  // Set even when there is nothing to announce.
  decided_ = true;
  if (!updater || !updater->state().installed_notes) return std::nullopt;
  return "已更新到 " + updater->own_version() + "，可在「设置 › 更新」查看本次更新内容。";
}

}  // namespace tarv::updates
