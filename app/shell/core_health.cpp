#include "shell/core_health.hpp"

#include <fmt/format.h>

#include "shell/settings_file.hpp"

namespace tarv::app::health {

namespace {

// The warnings about the service itself, first match wins.
std::optional<std::string> service_warning(const protocol::CoreStatusResult& status) {
  if (status.image_health == "stale")
    return "检测到应用已更新，后台服务仍在运行旧版本副本；请点击「重启后台服务」切换。";
  if (status.image_health == "severed")
    return "检测到应用安装包已被覆盖或移动，当前后台服务权限可能已失效；请点击「重启后台服务」恢复"
           "。";
  if (status.stale_holders > 0)
    return fmt::format(
        "有 {} 个运行中会话的旧运行副本已失效，可能遇到目录权限受限；请点击「重启后台服务」并选「重"
        "启并停止会话」恢复。",
        status.stale_holders);
  return std::nullopt;
}

// The service's own files, worded as the window's own set-aside files.
std::vector<settings_file::SetAside> set_aside_items(const protocol::CoreStatusResult& status) {
  std::vector<settings_file::SetAside> items;
  for (const auto& f : status.set_aside_files) items.push_back({f.file, f.reason, f.kept_as});
  return items;
}

}  // namespace

std::optional<std::string> warning(const protocol::CoreStatusResult& status) {
  if (auto text = service_warning(status)) return text;
  if (!status.set_aside_files.empty()) return settings_file::notice_text(set_aside_items(status));
  return std::nullopt;
}

Decision decide(const protocol::CoreStatusResult& status, const Inputs& in) {
  Decision d;
  const bool turn_taken = in.warned_generation == in.generation;
  const bool outdated = status.image_health == "stale" || status.image_health == "severed";
  const bool switched_here = in.switched_generation == in.generation;
  if (outdated && in.allow_switch && !switched_here && status.live_sessions == 0 && !turn_taken &&
      !in.service_busy) {
    d.switch_service = true;
    d.mark_warned = true;
    return d;
  }
  if (turn_taken) return d;
  // Set-aside files are never dropped: the window's set-aside notice says
  // them once its status line is free.
  d.set_aside = set_aside_items(status);
  if (!d.set_aside.empty()) d.mark_warned = true;
  if (auto text = service_warning(status)) {
    d.mark_warned = true;
    // A warning never replaces progress or a problem on screen; it is
    // dropped then, not shown later.
    if (in.status_reads_as_success) d.show = std::move(text);
  }
  return d;
}

}  // namespace tarv::app::health
