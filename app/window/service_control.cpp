/*
 * Holds the parts of the service handling that do not depend on the window type: the counts quoted
 * in prompts, the reason to refuse quitting, and the removal of windows.
 */
#include "window/service_control.hpp"

#include <algorithm>

namespace tarv::app::window {
namespace {

bool live(const protocol::Session& s) {
  return s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
}

}  // namespace

ServiceCounts service_counts(const std::vector<protocol::Session>& sessions,
                             const std::optional<protocol::CoreStatusResult>& reported) {
  if (reported)
    return {reported->live_sessions, reported->resumable_live_sessions, reported->stale_holders};
  // The stale count stays 0 in this fallback, since the session list does not tell of stale
  // holders.
  ServiceCounts out;
  for (const auto& s : sessions) {
    if (!live(s)) continue;
    ++out.running;
    if (s.details.can_resume) ++out.resumable;
  }
  return out;
}

std::size_t running_unarchived(const std::vector<protocol::Session>& sessions) {
  return static_cast<std::size_t>(std::ranges::count_if(
      sessions, [](const protocol::Session& s) { return live(s) && !s.details.archived; }));
}

std::optional<std::string> quit_refusal(bool saving, bool unsaved) {
  // Saving is tested first, so with both flags set the user is told to wait for the save.
  if (saving) return std::string("文件正在保存，请等待保存完成后再完全退出。");
  if (unsaved) return std::string("还有未保存的文件，请先保存或关闭未保存文档后再完全退出。");
  return std::nullopt;
}

void ServiceControl::close_windows(ui::App& app, ui::Window* only) {
  for (auto* w : app.windows())
    if (!only || w == only) w->remove();
}

}  // namespace tarv::app::window
