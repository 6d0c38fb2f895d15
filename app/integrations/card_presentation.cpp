/*
 * Turns an integration record and an optional agent check into the card's texts, badge, tone and
 * attention flag, and into the flags for its boxes. card_presentation is a chain of early returns,
 * so the order of its tests is the priority of the states. card_flags receives attention as an
 * argument and works out the rest from the same two records. The check may be null throughout,
 * which is what check_for returns for an unknown agent.
 */
#include "integrations/card_presentation.hpp"

#include <fmt/format.h>

namespace tarv::app::integrations {

namespace {

using protocol::IntegrationSetup;
using protocol::Login;

bool manual_or_absent(const api::Integration& i) {
  return !i.setup || *i.setup == IntegrationSetup::Manual;
}

// The detail line of an agent whose program the service found.
std::string base_detail(const readiness::AgentCheck* check, bool checking) {
  // A running check hides the previous result, so an outdated summary is not shown meanwhile.
  if (checking) return "正在检查本机 CLI…";
  if (!check) return "已检测到本机 CLI";
  auto summary = check->summary();
  if (check->login_detail && check->login != Login::Unknown)
    return fmt::format("{}（{}）", summary, *check->login_detail);
  return summary;
}

}  // namespace

CardPresentation card_presentation(const api::Integration& i, const readiness::AgentCheck* check,
                                   bool checking) {
  // Tested before the plain "not installed" case, which would otherwise hide that the user's own
  // path is the cause.
  if (check && check->path_problem && !i.cli_installed)
    return {fmt::format("你指定的路径用不了：{}", *check->path_problem), "路径无效", Tone::Warning,
            true};
  if (!i.cli_installed) {
    if (checking) return {"正在检查本机 CLI…", "未安装", Tone::Faint, false};
    // The two records can disagree: the check has found the program while the integration record
    // still says it is absent.
    if (check && check->installed)
      return {"已检测到 CLI，正在同步接入状态…", "未安装", Tone::Faint, false};
    return {"尚未检测到本机 CLI", "未安装", Tone::Faint, false};
  }
  const auto base = base_detail(check, checking);
  // Comes before the login test, so an agent switched off does not ask the user to sign in.
  if (!i.enabled)
    return {fmt::format("{} · 状态提醒已关闭，原生终端仍可用", base), "已关闭", Tone::Muted, false};
  if (check && check->login == Login::SignedOut) return {base, "未登录", Tone::Warning, true};
  // Set-up is still running here, so the card does not ask for attention; once diagnosed, the same
  // agent falls through to the tests below.
  if (i.setup == IntegrationSetup::Hooks && !i.diagnosed)
    return {fmt::format("{} · 正在自动配置状态接入…", base), "检查中", Tone::Muted, false};
  // A missing check does not count as a problem. One warning is enough to turn a verified agent's
  // badge from "已接入" to "需留意".
  const bool clean = i.warnings().empty() && !(check && check->problem());
  if (i.verified)
    return clean ? CardPresentation{base, "已接入", Tone::Success, false}
                 : CardPresentation{base, "需留意", Tone::Warning, true};
  if (i.ready)
    return clean ? CardPresentation{base, "已就绪", Tone::Success, false}
                 : CardPresentation{base, "需留意", Tone::Warning, true};
  if (manual_or_absent(i)) return {base, "需在终端完成", Tone::Warning, true};
  return {base, "需处理", Tone::Warning, true};
}

CardFlags card_flags(const api::Integration& i, const readiness::AgentCheck* check,
                     bool attention) {
  CardFlags f;
  f.emphasised = !i.cli_installed || attention;
  f.install_command =
      check && !check->installed && !check->cli_path && !check->install_command.empty();
  f.login_command = check && check->installed && check->login == Login::SignedOut &&
                    check->login_command.has_value();
  const bool listed = !instructions(i).empty();
  // pending and finished exclude each other through verified. Only pending needs enabled, so a
  // verified agent that is switched off still has its finished steps.
  f.pending_instructions =
      i.cli_installed && i.enabled && manual_or_absent(i) && !i.verified && listed;
  f.finished_instructions = i.cli_installed && manual_or_absent(i) && i.verified && listed;
  f.path_problem = check && check->path_problem.has_value();
  // Reads f.login_command, so it must stay below that assignment: signing in comes first and
  // suppresses this step. Hooks count only after the diagnosis, before which the card still says
  // it is checking.
  f.step_needed = i.cli_installed && i.enabled && !i.verified && !i.ready &&
                  (i.setup == IntegrationSetup::LaunchExtension ||
                   (i.setup == IntegrationSetup::Hooks && i.diagnosed)) &&
                  !f.login_command;
  return f;
}

std::vector<std::string> instructions(const api::Integration& i) {
  std::vector<std::string> out;
  // The diagnosis is free-form JSON, so each level is tested before use; a wrong shape gives an
  // empty list, and entries that are not strings are skipped.
  if (!i.diagnostic.is_object()) return out;
  const auto* list = i.diagnostic.as_object().find("instructions");
  if (!list || !list->is_array()) return out;
  for (const auto& line : list->as_array())
    if (line.is_string()) out.push_back(line.as_string());
  return out;
}

// The result points into the caller's vector and is valid only until that vector changes or goes
// away.
const readiness::AgentCheck* check_for(const std::vector<readiness::AgentCheck>& checks,
                                       const std::string& provider_id) {
  for (const auto& c : checks)
    if (c.provider_id == provider_id) return &c;
  return nullptr;
}

}  // namespace tarv::app::integrations
