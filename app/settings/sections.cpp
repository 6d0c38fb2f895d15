#include "settings/sections.hpp"

namespace tarv::app::settings {

const std::array<Section, section_count>& sections() {
  static constexpr std::array<Section, section_count> table{{
      {"integrations", "AI 助手", "icons/connect.svg",
       "自动检测本机 AI 助手并开启状态提醒；准备就绪后新建会话即可看到进度与完成通知。"},
      {"phone", "手机远程", "icons/phone.svg",
       "用手机看这台电脑上的会话和终端。手机和电脑都连到 TARV "
       "的中转服务器，内容端到端加密，服务器看不到；关了窗口也能用。"},
      {"notifications", "通知", "icons/bell.svg",
       "只在 AI 助手需要你确认、任务完成或失败时发送提醒。"},
      {"terminal", "外观与终端", "icons/type.svg",
       "切换浅色／深色外观、调整终端字体与行高以及输入安全设置；不修改 AI 助手自身配置。"},
      {"shortcuts", "快捷键", "icons/command.svg",
       "常用顺手技巧与 TARV 快捷键；未被占用的按键会照常发给终端里的 AI 助手或程序。"},
      {"launchers", "启动项与常用命令", "icons/terminal.svg",
       "内置启动项可显示或隐藏；自定义启动项只运行指定的本机命令，不自动获得任务状态。"
       "下面是每个项目的常用命令和文字。"},
      {"editor", "外部编辑器", "icons/pencil.svg",
       "留空则用系统默认应用打开。如需附加命令行参数，可填写如 "
       "[\"--wait\"]，其中 {path} 会自动替换成文件路径。"},
      {"permissions", "系统权限与后台", "icons/shield.svg",
       "查看桌面端与后台服务的系统授权状态。启动时不主动弹窗，仅在打开本页或访问受阻时检查；"
       "修改系统设置后回到窗口自动刷新。"},
      {"updates", "更新", "icons/sync.svg",
       "有新版本时会在后台准备好，重启或退出应用时完成安装；正在运行的 Agent 不会中断。"},
  }};
  return table;
}

const Section& section(std::uint8_t index) { return sections()[index < section_count ? index : 0]; }

std::optional<std::uint8_t> section_index(std::string_view key) {
  for (std::uint8_t i = 0; i < section_count; ++i)
    if (sections()[i].key == key) return i;
  return std::nullopt;
}

}  // namespace tarv::app::settings
