/*
 * Words the consent question and the status lines after it, and keeps the consent records that
 * decide whether an integration is enabled. remember_consent updates the records from a change,
 * and apply_consents derives the enabled flags from them again.
 */
#include "integrations/consent.hpp"

#include <fmt/format.h>

namespace tarv::app::integrations {

ConsentPrompt consent_prompt(const api::Integration& i) {
  const auto name = i.display_name();
  const bool hooks = i.setup == protocol::IntegrationSetup::Hooks;
  ConsentPrompt out;
  // The request asks for the opposite of the present state, so the texts below must branch on the
  // same i.enabled.
  out.params = api::integration_consent_request(i.provider_id, i.revision, !i.enabled);
  if (i.enabled) {
    out.message = "关闭任务状态？";
    out.detail = fmt::format(
        "停止接收 {} 的后续事件和相关任务通知{}。现有 CLI 继续运行，已经保存的会话身份不删除。",
        name, hooks ? "，并从它的配置中移除 TARV-vezu 写入的 Hook" : "");
  } else if (hooks) {
    out.message = "开启任务状态？";
    out.detail = fmt::format(
        "TARV-vezu 会把状态 Hook 写入 {} "
        "的用户配置：只追加自己的条目，第一次写入前备份原文件。新会话起生效。",
        name);
  } else {
    out.message = "开启任务状态？";
    out.detail = fmt::format(
        "允许 {} 按接入版本 {} "
        "上报当前会话状态，新会话起生效。不会安装 Agent、代为登录或把状态直接标为已核实。",
        name, i.revision);
  }
  return out;
}

std::string consent_status(const protocol::ConsentChanged& changed) {
  return changed.enabled ? "已开启任务状态，新建会话起生效。"
                         : "已关闭任务状态，后续不再提醒；正在运行的会话不受影响。";
}

void remember_consent(std::vector<protocol::IntegrationConsent>& consents,
                      const protocol::ConsentChanged& changed) {
  protocol::IntegrationConsent record{changed.provider_id, changed.revision, changed.enabled};
  // Replacing in place keeps a provider from gaining a second record, which matters because
  // apply_consents stops at the first match.
  for (auto& c : consents)
    if (c.provider_id == changed.provider_id) {
      c = std::move(record);
      return;
    }
  consents.push_back(std::move(record));
}

void apply_consents(api::Integrations& integrations,
                    const std::vector<protocol::IntegrationConsent>& consents) {
  for (auto& i : integrations) {
    // An integration without a record ends up off.
    i.enabled = false;
    for (const auto& c : consents)
      if (c.provider_id == i.provider_id) {
        // Consent holds for one revision only: given for revision 1, it leaves revision 2 disabled
        // until asked again.
        i.enabled = c.enabled && c.revision == i.revision;
        break;
      }
  }
}

std::string diagnosis_status(const protocol::Diagnosis& d) {
  if (!d.cli_installed)
    return "还没有检测到这个 Agent，安装完成后点「重新检查」，或在「详情」里指定路径。";
  // Tested before ready, so the manual steps are shown even if the diagnosis also says ready.
  if (d.reason == "manual_tui_install_trust_reload_required")
    return "插件指令已就绪，请按卡片里的步骤在终端中完成安装并执行 /reload。";
  if (d.ready) return "检查完成，已就绪；新建会话后会自动同步运行状态。";
  return api::settings_error_message(d.reason);
}

}  // namespace tarv::app::integrations
