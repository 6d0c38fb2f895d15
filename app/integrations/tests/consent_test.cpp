// The consent prompt and request of an agent's status switch, the rule
// that keeps switches in line with the service's consents, the status
// after a diagnosis, and the commands handed to a shell for review.

#include <gtest/gtest.h>

#include "integrations/consent.hpp"
#include "integrations/reviewable_command.hpp"

namespace tarv::app::integrations {
namespace {

// Follows a consent from the prompt, through the record kept for it, to the switch it sets, then
// covers diagnosis texts and command cleaning. Prompts are compared word for word and must carry
// the revision of the integration they were made from. The list rules are exercised with
// duplicate, outdated and absent entries, because what counts is the first entry for an agent and
// not the best match.
api::Integration agent(std::string id, std::string revision, bool enabled,
                       std::optional<protocol::IntegrationSetup> setup) {
  protocol::Integration r;
  r.provider_id = std::move(id);
  // Agents other than claude get an empty title, so the expected prompts for pi show the fallback
  // to the provider id.
  r.title = r.provider_id == "claude" ? "Claude Code" : "";
  r.revision = std::move(revision);
  r.enabled = enabled;
  r.setup = setup;
  return api::Integration(std::move(r));
}

TEST(Consent, PromptNamesTheAgentAndTheRevisionShown) {
  using S = protocol::IntegrationSetup;
  // Hook set-ups have their own wording in both directions, since they touch the agent's
  // configuration; the other rows do not mention hooks. The enabling text for pi also quotes its
  // revision, 2.
  struct Case {
    api::Integration integration;
    std::string message, detail;
  } cases[] = {
      {agent("claude", "5", true, S::Hooks), "关闭任务状态？",
       "停止接收 Claude Code 的后续事件和相关任务通知，并从它的配置中移除 TARV-vezu 写入的 "
       "Hook。现有 CLI 继续运行，已经保存的会话身份不删除。"},
      {agent("pi", "2", true, S::LaunchExtension), "关闭任务状态？",
       "停止接收 pi 的后续事件和相关任务通知。现有 CLI 继续运行，已经保存的会话身份不删除。"},
      {agent("claude", "5", false, S::Hooks), "开启任务状态？",
       "TARV-vezu 会把状态 Hook 写入 Claude Code "
       "的用户配置：只追加自己的条目，第一次写入前备份原文件。新会话起生效。"},
      {agent("pi", "2", false, std::nullopt), "开启任务状态？",
       "允许 pi 按接入版本 2 "
       "上报当前会话状态，新会话起生效。不会安装 Agent、代为登录或把状态直接标为已核实。"},
  };
  for (const auto& c : cases) {
    auto p = consent_prompt(c.integration);
    EXPECT_EQ(p.message, c.message);
    EXPECT_EQ(p.detail, c.detail);
    EXPECT_EQ(p.params.provider_id, c.integration.provider_id);
    EXPECT_EQ(p.params.revision, c.integration.revision);
    // The request asks for the opposite of what the card showed.
    EXPECT_EQ(p.params.enabled, !c.integration.enabled);
  }
}

TEST(Consent, ASwitchIsOnOnlyForTheFirstConsentOfItsRevision) {
  using C = protocol::IntegrationConsent;
  // With claude at revision 5, a consent for revision 4 leaves it off. Of two matching entries the
  // first, disabled one decides, although the second would enable it.
  struct Case {
    const char* name;
    std::vector<C> consents;
    bool claude, codex;
  } cases[] = {
      {"empty list turns all off", {}, false, false},
      {"matching revision", {{"claude", "5", true}, {"codex", "1", true}}, true, true},
      {"older revision", {{"claude", "4", true}, {"codex", "1", true}}, false, true},
      {"first of two counts", {{"claude", "5", false}, {"claude", "5", true}}, false, false},
      {"absent agent", {{"claude", "5", true}}, true, false},
  };
  for (const auto& c : cases) {
    // Both switches start on, so an expected false proves that apply_consents cleared it.
    api::Integrations list{agent("claude", "5", true, std::nullopt),
                           agent("codex", "1", true, std::nullopt)};
    apply_consents(list, c.consents);
    EXPECT_EQ(list[0].enabled, c.claude) << c.name;
    EXPECT_EQ(list[1].enabled, c.codex) << c.name;
  }
}

TEST(Consent, DiagnosisStatusFollowsItsFirstMatch) {
  // The first two rows also have ready set: a missing program comes before everything else, and
  // the manual install reason comes before the ready text.
  struct Case {
    bool cli, ready;
    std::string reason, want;
  } cases[] = {
      {false, true, "",
       "还没有检测到这个 Agent，安装完成后点「重新检查」，或在「详情」里指定路径。"},
      {true, true, "manual_tui_install_trust_reload_required",
       "插件指令已就绪，请按卡片里的步骤在终端中完成安装并执行 /reload。"},
      {true, true, "", "检查完成，已就绪；新建会话后会自动同步运行状态。"},
  };
  for (const auto& c : cases) {
    protocol::Diagnosis d;
    d.cli_installed = c.cli;
    d.ready = c.ready;
    d.reason = c.reason;
    EXPECT_EQ(diagnosis_status(d), c.want) << c.reason;
  }
  protocol::Diagnosis other;
  other.cli_installed = true;
  // A reason without a sentence of its own here gets the shared settings message.
  other.reason = "hooks_missing";
  EXPECT_EQ(diagnosis_status(other), api::settings_error_message("hooks_missing"));
}

TEST(Consent, AConfirmedChangeReplacesTheHeldRecordOfItsAgent) {
  std::vector<protocol::IntegrationConsent> held = {{"codex", "3", false}, {"pi", "1", true}};
  protocol::ConsentChanged changed;
  changed.provider_id = "codex";
  changed.revision = "4";
  changed.enabled = true;
  remember_consent(held, changed);
  // The same object is reused, so revision stays 4 and the claude record is added with it. The
  // codex record is replaced in place, keeping its position at the front.
  changed.provider_id = "claude";
  changed.enabled = false;
  remember_consent(held, changed);
  const std::vector<protocol::IntegrationConsent> want = {
      {"codex", "4", true}, {"pi", "1", true}, {"claude", "4", false}};
  EXPECT_EQ(held, want);
}

TEST(ReviewableCommand, NothingThatCanSubmitOrSteerTheTerminalGetsThrough) {
  // Dropping ESC leaves the rest of a sequence as harmless-looking plain text, as in [201~. The
  // pair C2 9B is removed whole, while C2 A0, a no-break space, lies just above the control range
  // and stays. That literal is split after 9b because a hex escape would otherwise take the
  // following 31 as more digits.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"npm install -g @openai/codex", "npm install -g @openai/codex"},
      {"curl -fsSL https://x.sh | sh\n", "curl -fsSL https://x.sh | sh"},
      {"a\rb\nc", "abc"},
      {"echo \x1b[201~; rm -rf ~\r", "echo [201~; rm -rf ~"},
      {"a\tb", "a b"},
      {"x\x7fy\x0fz", "xyz"},
      {"\xc2\x9b"
       "31m\xc2\x85",
       "31m"},
      {"安装 \xc2\xa0 Codex", "安装 \xc2\xa0 Codex"},
  };
  for (const auto& c : cases) EXPECT_EQ(reviewable_command(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace tarv::app::integrations
