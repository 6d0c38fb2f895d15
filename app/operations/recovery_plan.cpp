/*
 * Turns the service's recovery plan into one action with its prompt words, or into a refusal text.
 * A single fetched plan goes through `apply_plan`, which drops stale answers before
 * `planned_action` picks the archive or restore rules. For several sessions, `close_plans` fetches
 * the plans and `planned_archive` applies the archive rules more strictly. Only `close_plans`
 * calls the service; the archive or restore itself is left to the caller.
 */
#include "operations/recovery_plan.hpp"

#include "tarv/client/methods.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv::app::operations {

bool is_live(const protocol::Session& s) {
  return s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
}

protocol::RecoveryPurpose plan_purpose(bool restore, const protocol::Session& s) {
  if (!restore) return protocol::RecoveryPurpose::Close;
  return s.details.provider_id ? protocol::RecoveryPurpose::Resume
                               : protocol::RecoveryPurpose::Fresh;
}

namespace {

constexpr std::string_view archive_title = "停止并归档此会话？";
constexpr std::string_view stop_and_archive = "停止并归档";

// The launch id comes from the plan, so the request names the run the plan described. With `ask`
// false, `confirm` stays empty and the action runs without a prompt.
PlannedAction archive(const protocol::RecoveryPlan& plan, bool stop_unresumable, std::string detail,
                      bool ask) {
  const auto& s = plan.session;
  return {protocol::ArchiveParams{s.session_id, s.launch_id, stop_unresumable},
          std::string(archive_title), std::move(detail),
          ask ? std::optional<std::string>(stop_and_archive) : std::nullopt};
}

PlannedAction restore(const protocol::RecoveryPlan& plan, protocol::RecoveryPurpose purpose,
                      std::string title, std::string detail, std::string confirm) {
  const auto& s = plan.session;
  return {protocol::RecoveryParams{s.session_id, s.launch_id, purpose}, std::move(title),
          std::move(detail), std::move(confirm)};
}

std::expected<PlannedAction, std::string> plan_archive(const protocol::RecoveryPlan& plan) {
  const auto& s = plan.session;
  // A missing `can_archive` counts as no. When archiving is allowed, the user is asked only if a
  // run would be stopped.
  if (plan.can_archive.value_or(false)) {
    return archive(
        plan, false,
        s.details.provider_id
            ? "这会停止当前 CLI 运行，并将 TARV-vezu 记录放入“已归档”。之后可以撤销，"
              "打开时用 Agent 的官方恢复接上原对话。项目文件和 Agent 自己的历史不会删除。"
            : "这会结束这个终端里正在运行的程序，并将记录放入“已归档”。撤销后终端只读，"
              "需要重新运行。项目文件不会删除。",
        is_live(s));
  }
  // Without the service's permission, a live run can still be archived, but only with
  // `stop_unresumable` set and always after a prompt, because its conversation cannot be picked up
  // here again.
  if (is_live(s)) {
    return archive(plan, true,
                   "TARV-vezu 还没拿到这个 Agent 的官方会话身份（比如还没发过消息），归档会停止它，"
                   "之后不能在这里接回原对话。项目文件和 Agent 自己的历史不会删除。",
                   true);
  }
  if (s.phase == domain::LaunchPhase::Unknown)
    return std::unexpected("原运行尚未确认结束，请先同步并核对原运行；没有停止或归档。");
  return std::unexpected(
      "尚无足够依据确认原运行已结束，暂不能归档。请先同步并核对原运行；记录和项目文件会保留。");
}

std::expected<PlannedAction, std::string> plan_restore(const protocol::RecoveryPlan& plan) {
  const auto& s = plan.session;
  using P = protocol::RecoveryPurpose;
  // Comes before every restore choice, so a second run is never offered beside a live one.
  if (is_live(s)) return std::unexpected("该会话仍在运行，请选择现有会话继续使用；没有新建运行。");
  // The order sets the preference: Fresh for a session without a provider id, then Resume, then
  // Picker. Fresh and Resume both need `open_params`; without them only the picker or the refusal
  // remains.
  if (!s.details.provider_id && plan.open_params) {
    return restore(plan, P::Fresh, "在原项目重新运行此命令？",
                   "这会创建一个新的 CLI 进程，不会恢复已经结束的 Shell 内存或输入状态。",
                   "重新运行");
  }
  if (plan.can_resume && plan.open_params) {
    return restore(plan, P::Resume, "恢复原 Agent 会话？",
                   "这会使用 Agent 的官方恢复能力打开原对话，并创建新的运行。不会重复发送旧输入。",
                   "恢复会话");
  }
  if (plan.can_picker.value_or(false)) {
    return restore(plan, P::Picker, "打开 Agent 的历史会话选择器？",
                   "尚未核实原对话身份。请选择 Agent 自己保存的历史会话；TARV-vezu "
                   "不会猜测或自动选中其他对话。",
                   "选择历史会话");
  }
  return std::unexpected(
      "该 Agent 暂未提供可用的恢复方式。当前记录仍保留，可查看终端历史；没有新建运行。");
}

}  // namespace

std::expected<PlannedAction, std::string> planned_action(bool restore_flag,
                                                         const protocol::RecoveryPlan& plan) {
  return restore_flag ? plan_restore(plan) : plan_archive(plan);
}

std::expected<ArchivePick, std::string> planned_archive(const protocol::RecoveryPlan& plan) {
  auto action = plan_archive(plan);
  if (!action) return std::unexpected(action.error());
  const auto* params = std::get_if<protocol::ArchiveParams>(&action->planned);
  // `stop_unresumable` is set only for a live run the service did not clear for archiving. That
  // case needs its own prompt, so it is refused here.
  if (!params || params->stop_unresumable)
    return std::unexpected(
        "官方会话身份尚未核实，不能直接归档运行中的 Agent。可继续使用当前会话；"
        "确认不再需要该运行时，再明确停止。");
  // On this path `confirm` is present exactly when the session is live, so it doubles as the
  // `live` flag.
  return ArchivePick{*params, action->confirm.has_value()};
}

ClosePlans close_plans(client::CoreClient& client, const std::vector<protocol::Session>& sessions,
                       bool stop_at_failure) {
  ClosePlans plans;
  for (const auto& s : sessions) {
    plans.push_back(client.call<client::RecoveryPlanGet>(
        protocol::RecoveryParams{s.session_id, s.launch_id, protocol::RecoveryPurpose::Close}));
    // The failed result is already stored, so plan i belongs to session i, but the list may be
    // shorter than `sessions`: a failure on the second of five leaves two entries.
    if (stop_at_failure && !plans.back()) break;
  }
  return plans;
}

std::string read_plan_error_message(const client::Error& error) {
  // An rpc error means the service answered: a refusal it recognises gets its own sentence, any
  // other a general one. Errors without one are told as a connection problem.
  if (const auto& rpc = error.rpc()) {
    if (auto refusal = protocol::Refusal::of(rpc->message))
      return std::string(refusals::message(*refusal));
    return "后台拒绝了这次操作，未执行。请先同步当前记录，再核对所选目标。";
  }
  return "暂时无法核对会话操作条件，请先恢复连接并同步；没有执行归档或恢复。";
}

PlanOutcome apply_plan(const client::Result<protocol::RecoveryPlan>& fetched,
                       const PlanRequest& request, bool still_current) {
  // Staleness is tested before the result is read, so neither a late plan nor a late error is
  // applied to another selection.
  if (!still_current) return {std::string(plan_changed_text), std::nullopt};
  if (!fetched) return {read_plan_error_message(fetched.error()), std::nullopt};
  // The session may have been launched again since the request left; a plan for another run must
  // not act on this one.
  if (fetched->session.launch_id != request.launch_id)
    return {"目标运行已经变化，请同步后重新选择；未执行操作。", std::nullopt};
  auto action = planned_action(request.restore, *fetched);
  // An automatic attempt the user did not ask for fails silently, with an empty status.
  if (!action) return {request.automatic ? std::string() : action.error(), std::nullopt};
  if (request.automatic) {
    // An automatic attempt carries out only a plain official resume.
    const auto* params = std::get_if<protocol::RecoveryParams>(&action->planned);
    // An automatic attempt whose plan comes out as Fresh or Picker ends here with no status and no
    // action.
    if (!params || params->purpose != protocol::RecoveryPurpose::Resume) return {};
  }
  return {std::string(), std::move(*action)};
}

// `tried` overrides everything else, so one session is not resumed again and again. After an
// undone archive, an Exited session with a provider id and `can_resume` is due, while one still
// archived is not due by that rule.
bool auto_recovery_due(const protocol::Session& s, bool tried, bool undone) {
  if (tried) return false;
  if (display::auto_resumable(s)) return true;
  const bool ended =
      s.phase == domain::LaunchPhase::Exited || s.phase == domain::LaunchPhase::Stopped;
  return undone && ended && !s.details.archived && s.details.provider_id && s.details.can_resume;
}

}  // namespace tarv::app::operations
