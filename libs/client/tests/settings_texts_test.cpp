// The settings window's request builders and texts.

#include "tarv/client/settings_texts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "tarv/client/refusal_messages.hpp"
#include "tarv/json/json.hpp"

namespace tarv::api {
namespace {

using client::Error;

std::string patch_text(std::string_view executable, std::string_view args) {
  auto patch = editor_settings_patch(executable, args);
  return patch ? json::write(*patch) : "error: " + patch.error().message();
}

std::string json_list(std::size_t count, std::size_t length) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i)
    text += (i ? ",\"" : "\"") + std::string(length, 'a') + "\"";
  return text + "]";
}

TEST(EditorPatch, FollowsItsRulesInOrder) {
  struct Case {
    std::string executable, args, expected;
  };
  const Case cases[] = {
      {"   ", "not json", R"({"external_editor":null})"},
      {"", "", R"({"external_editor":null})"},
      {" /usr/bin/code", "[]", "error: 编辑器需要可执行文件的绝对路径。"},
      {"code", "[]", "error: 编辑器需要可执行文件的绝对路径。"},
      {std::string("/usr/bin/co\0de", 14), "[]", "error: 编辑器需要可执行文件的绝对路径。"},
      {"/usr/bin/code", "--wait", "error: 编辑器参数请按 JSON 列表填写，例如 [\"--wait\"]。"},
      {"/usr/bin/code", "[1]", "error: 编辑器参数请按 JSON 列表填写，例如 [\"--wait\"]。"},
      {"/usr/bin/code", json_list(33, 1), "error: 编辑器参数过多或包含无效字符。"},
      {"/usr/bin/code", json_list(1, 4097), "error: 编辑器参数过多或包含无效字符。"},
      {"/usr/bin/code", R"(["a\u0000b"])", "error: 编辑器参数过多或包含无效字符。"},
      {"/usr/bin/code", R"(["--wait"])",
       R"({"external_editor":{"executable":"/usr/bin/code","args":["--wait"]}})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(patch_text(c.executable, c.args), c.expected) << c.executable << " " << c.args;
  auto widest = editor_settings_patch("/e", json_list(32, 4096));
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->find("external_editor")->find("args")->as_array().size(), 32u);
}

TEST(LauncherRequest, FollowsItsRulesInOrder) {
  struct Case {
    std::string title, executable, args, error;
  };
  const Case cases[] = {
      {"  ", "/bin/x", "[]", "请填写启动项名称和可执行文件。"},
      {"T", "", "[]", "请填写启动项名称和可执行文件。"},
      {"T", "bin/x", "[]", "启动项需要可执行文件的绝对路径；命令参数请填在下面的数组中。"},
      // The argument check comes before the character check.
      {"two\nlines", "/bin/x", "{",
       "启动参数请按 JSON 列表填写，例如 [\"--flag\",\"含空格的参数\"]。"},
      {"two\nlines", "/bin/x", "[]", "名称或命令路径包含无效字符。"},
      {"T\r", "/bin/x", "[]", "名称或命令路径包含无效字符。"},
      {"T", std::string("/bin/\0x", 7), "[]", "名称或命令路径包含无效字符。"},
  };
  for (const auto& c : cases) {
    auto r = launcher_settings_request("id", c.title, c.executable, c.args, true);
    ASSERT_FALSE(r) << c.title;
    EXPECT_EQ(r.error().message(), c.error) << c.title;
  }
  auto ok = launcher_settings_request("my", "  My tool ", "/opt/tool", json_list(100, 3), false);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->title, "My tool");
  EXPECT_EQ(ok->args.size(), 100u);
  EXPECT_EQ(ok->command, "/opt/tool");
  EXPECT_EQ(ok->visible, false);
}

TEST(ConsentRequest, CopiesItsArguments) {
  EXPECT_EQ(json::to_text(integration_consent_request("codex", "7", true)),
            R"({"provider_id":"codex","revision":"7","enabled":true})");
}

TEST(ErrorAdvice, ChoosesTheCodeTextThenTheRefusalThenTheDefault) {
  const std::string invalid_params = "请求内容不完整或格式不对，本次未执行。";
  EXPECT_EQ(settings_error_message(" explicit_consent_required \n"),
            "任务状态已关闭；开启后自动写入状态 Hook。");
  EXPECT_EQ(settings_error_message("something_required"), invalid_params);
  EXPECT_EQ(settings_error_message("hooks_missing: detail"),
            "请查看详细诊断，并核对当前设置或 Agent 状态。");
  EXPECT_EQ(settings_error_message("terminal_rebuilding: wait"), "终端正在重新连接，请稍后再试。");
  EXPECT_EQ(settings_error_message("\xe3\x80\x80"
                                   "cli_unavailable"),
            "尚未找到此 Agent 的可执行文件，请确认安装和命令路径后刷新。");
}

Error service_error(std::string message, const char* state) {
  json::Object data;
  data.set("operation_state", state);
  return Error(protocol::RpcError{-32000, std::move(message), json::Value(std::move(data))});
}

TEST(ActionError, TellsARefusalFromAnUnknownOutcome) {
  EXPECT_EQ(settings_action_error(service_error("cli_unavailable", "rejected")),
            "后台已拒绝本次操作，未执行更改。尚未找到此 Agent "
            "的可执行文件，请确认安装和命令路径后刷新。");
  EXPECT_EQ(settings_action_error(service_error("agent_check_busy", "failed")),
            "操作结果尚未确认。上一次检查还没结束，请稍后再试。 "
            "请刷新核对；涉及安装时先诊断，不自动重复执行。");
  // A wrapped transport error is judged by its whole rendering.
  EXPECT_EQ(settings_action_error(Error("core connection closed").context("integration.install")),
            "操作结果尚未确认。请查看详细诊断，并核对当前设置或 Agent 状态。 "
            "请刷新核对；涉及安装时先诊断，不自动重复执行。");
}

TEST(RefusalOfAnError, OnlyServiceErrorsCarryOne) {
  EXPECT_EQ(refusal(service_error("stale_launch: moved", "rejected")),
            protocol::Refusal::StaleLaunch);
  EXPECT_EQ(refusal(Error("stale_launch")), std::nullopt);
  EXPECT_EQ(refusal(service_error("no_such_code", "failed")), std::nullopt);
}

TEST(RefusalMessages, SharedTextsAreShared) {
  const auto text = [](protocol::Refusal r) { return refusals::message(r); };
  EXPECT_EQ(text(protocol::Refusal::StaleLaunch), text(protocol::Refusal::StaleSessionLaunch));
  EXPECT_EQ(text(protocol::Refusal::LaunchNotAttached), "终端正在重新连接，请稍后再试。");
  EXPECT_EQ(text(protocol::Refusal::TerminalRebuilding), "终端正在重新连接，请稍后再试。");
  EXPECT_EQ(text(protocol::Refusal::InvalidParams), "请求内容不完整或格式不对，本次未执行。");
}

class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

TEST_F(LocalTime, FailureSummaryReadsTimeTitleAndReason) {
  protocol::DeliveryFailure bare;
  bare.state = "failed";
  EXPECT_EQ(notification_failure_summary(bare), "「任务通知」：发送失败。");
  bare.state = "unknown";
  EXPECT_EQ(notification_failure_summary(bare), "「任务通知」：不确定是否已显示。");

  protocol::DeliveryFailure full;
  full.at = 1'710'407'100'000;  // 2024-03-14 09:05 UTC
  full.title = "构建完成";
  full.error_code = "notification_delivery_timeout";
  EXPECT_EQ(notification_failure_summary(full),
            "03-14 09:05 「构建完成」：系统 3 秒内没有接收，重试多次后放弃。");
  full.title = "";
  full.error_code = "something_else";
  full.at.reset();
  EXPECT_EQ(notification_failure_summary(full), "「任务通知」：发送失败。");
}

TEST(PermissionSummary, ReadsStatusAndAlert) {
  const auto summary = [](std::string status, std::optional<std::string> alert = std::nullopt) {
    protocol::Permission p;
    p.status = std::move(status);
    p.alert = std::move(alert);
    return notification_permission_summary(p);
  };
  EXPECT_EQ(summary("denied"), "系统未允许通知，请在系统通知设置中允许 TARV-vezu。");
  EXPECT_EQ(summary("denied "), "尚未确认系统通知权限；可以刷新或明确请求权限。");
  EXPECT_EQ(summary("not_determined"), "尚未请求系统权限，点击后才向系统申请。");
  EXPECT_EQ(summary("provisional", "disabled"),
            "系统允许通知，但提醒样式是“无”，横幅不会出现；可在系统设置里改成“横幅”。");
  EXPECT_EQ(summary("authorized", "enabled"), "系统已允许通知；实际横幅仍受系统设置影响。");
  EXPECT_EQ(summary("available"), "已检测到桌面通知服务，展示效果由系统通知服务决定。");
}

Integration card(std::optional<protocol::IntegrationSetup> setup, std::string title = "Codex") {
  protocol::Integration record;
  record.provider_id = "codex";
  record.title = std::move(title);
  record.setup = setup;
  record.enabled = true;
  record.cli_installed = true;
  return Integration(std::move(record));
}

TEST(IntegrationCard, StatusLines) {
  using S = protocol::IntegrationSetup;
  Integration hooks = card(S::Hooks);
  EXPECT_EQ(hooks.plugin_status(), "正在检查状态 Hook");
  hooks.diagnosed = true;
  EXPECT_EQ(hooks.plugin_status(), "状态 Hook 未写入");
  hooks.enabled = false;
  EXPECT_EQ(hooks.plugin_status(), "状态 Hook 已移除");
  hooks.installed = true;
  EXPECT_EQ(hooks.plugin_status(), "状态 Hook 已写入");

  Integration extension = card(S::LaunchExtension);
  EXPECT_EQ(extension.plugin_status(), "插件／扩展待诊断");
  extension.diagnosed = true;
  EXPECT_EQ(extension.plugin_status(), "未检测到插件／扩展");
  extension.diagnostic = json::parse(R"({"reason":"cli_unavailable"})").value();
  EXPECT_EQ(extension.plugin_status(), "未检测到插件／扩展");
  extension.diagnostic = json::parse(R"({"reason":"bad_manifest"})").value();
  EXPECT_EQ(extension.plugin_status(), "插件诊断需要处理");
  extension.installed = true;
  EXPECT_EQ(extension.plugin_status(), "扩展将在新会话加载");

  EXPECT_EQ(card(std::nullopt, "").plugin_status(), "插件由 codex 内确认");
  EXPECT_EQ(card(S::Manual).plugin_status(), "插件由 Codex 内确认");
}

TEST(IntegrationCard, FileLinesNameTheChangedFilesAndTheirBackups) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/nonexistent";
  Integration i = card(protocol::IntegrationSetup::Hooks);
  i.diagnostic =
      json::parse(R"({"config_path":")" + home + R"(/.claude/settings.json",)" + R"("backups":[")" +
                  home + R"(/.claude/settings.json.tarv-vezu.bak",7,"/x/y"]})")
          .value();
  EXPECT_TRUE(i.file_lines().empty());  // not written: nothing changed
  i.installed = true;
  const std::vector<std::string> claude = {
      "已写入：~/.claude/settings.json",
      "改动前的原文件备份在：~/.claude/settings.json.tarv-vezu.bak"};
  EXPECT_EQ(i.file_lines(), claude);

  // Codex: the trust records' file is named by its backup.
  i.diagnostic = json::parse(R"({"config_path":"/c/hooks.json","backups":)"
                             R"(["/c/hooks.json.tarv-vezu.bak","/c/config.toml.tarv-vezu.bak"]})")
                     .value();
  const std::vector<std::string> codex = {
      "已写入：/c/hooks.json、/c/config.toml",
      "改动前的原文件备份在：/c/hooks.json.tarv-vezu.bak、/c/config.toml.tarv-vezu.bak"};
  EXPECT_EQ(i.file_lines(), codex);

  // A linked hook file: its backup lies beside the link's target.
  i.diagnostic =
      json::parse(R"({"config_path":"/c/hooks.json","backups":["/d/hooks.json.tarv-vezu.bak"]})")
          .value();
  EXPECT_EQ(i.file_lines().front(), "已写入：/c/hooks.json");

  i.diagnostic = json::parse(R"({"config_path":"/c/settings.json","backups":[]})").value();
  const std::vector<std::string> created = {"已写入：/c/settings.json",
                                            "原来没有这个文件，由 TARV-vezu 新建，不需要备份。"};
  EXPECT_EQ(i.file_lines(), created);

  i.setup = protocol::IntegrationSetup::LaunchExtension;
  EXPECT_TRUE(i.file_lines().empty());
}

TEST(IntegrationCard, WarningsComeFromHealthThenTheDiagnostic) {
  Integration i = card(protocol::IntegrationSetup::Hooks, "");
  i.health = json::parse(R"({"reason":"no_matching_launch"})").value();
  i.diagnostic =
      json::parse(R"({"warnings":["legacy_plugin_enabled",3,"other","old_tarv_plugin_enabled"]})")
          .value();
  const std::vector<std::string> expected = {
      "状态 Hook 没有送达（最近一次：Hook 找不到对应的会话）。可点“重新检查”。",
      "codex 里 TARV-vezu 的旧插件 tarv-vezu-status 仍启用，可在插件管理中停用。",
      "codex 里还启用着旧版 TARV 的 tarv-notifications 插件，它在 TARV-vezu 的会话中会提示 Hook "
      "失败。"
      "不再使用旧版 TARV 时，可在 codex 的插件管理中停用它。"};
  EXPECT_EQ(i.warnings(), expected);
  i.health = json::parse(R"({"reason":"pipe_broken"})").value();
  EXPECT_EQ(i.warnings().front(),
            "状态 Hook 没有送达（最近一次：转发失败：pipe_broken）。可点“重新检查”。");
  i.enabled = false;
  EXPECT_EQ(i.warnings().size(), 2u);
}

TEST(IntegrationCard, VezuStepFirstMatchWins) {
  using S = protocol::IntegrationSetup;
  Integration i = card(S::Hooks);
  i.cli_installed = false;
  EXPECT_TRUE(i.vezu_step().starts_with("先确认本机已安装此 Agent；"));
  i.cli_installed = true;
  EXPECT_EQ(i.vezu_step(), "正在自动写入并检查状态 Hook…");
  i.diagnosed = true;
  EXPECT_EQ(i.vezu_step(), "状态 Hook 未能写入，请点“重新检查”；仍失败时查看详细诊断。");
  i.diagnostic = json::parse(R"({"reason":"hook_trust_pending"})").value();
  EXPECT_TRUE(i.vezu_step().starts_with("Codex 还没有信任"));
  i.ready = true;
  EXPECT_EQ(i.vezu_step(), "已自动接入；新建 Codex 会话后，收到它的官方事件即确认任务状态。");
  i.verified = true;
  EXPECT_EQ(i.vezu_step(), "已收到官方接入证据；新会话仍会按自己的身份核实状态。");
  i.enabled = false;
  EXPECT_EQ(i.vezu_step(),
            "任务状态已关闭，TARV-vezu 已从 Codex 的配置中移除自己的 "
            "Hook。重新开启会自动写回，只影响新会话。");

  Integration m = card(S::Manual);
  m.diagnosed = true;
  EXPECT_EQ(m.vezu_step(),
            "点击诊断获取安装指令，在 Codex 的 /plugins 内安装、信任并 /reload，再新建会话。");
  Integration e = card(S::LaunchExtension);
  EXPECT_EQ(e.vezu_step(), "点击“重新检查”，检查接入的准备情况。");
  e.diagnosed = true;
  EXPECT_EQ(e.vezu_step(), "新建 Codex 会话后自动加载本次扩展；收到官方事件才显示已核实。");
  e.enabled = false;
  EXPECT_EQ(e.vezu_step(), "开启任务状态后，配置只应用于新会话；你仍可直接使用原生终端。");
}

}  // namespace
}  // namespace tarv::api
