// The badge, detail line and flags of an agent's card, from the service's
// record and the desktop's last check: the first matching rule decides.

#include <gtest/gtest.h>

#include "integrations/card_presentation.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app::integrations {
namespace {

using protocol::IntegrationSetup;
using protocol::Login;

// Checks what a card shows and which actions it offers, given an integration record, an optional
// check and whether a check is running. Rows set several conditions at once, so an expected result
// shows which condition wins. The two helpers build the records with fixed names and versions, and
// those fixed values reappear in the expected texts. A null check stands for an agent with no
// check result.
api::Integration agent(bool cli, bool enabled, std::optional<IntegrationSetup> setup,
                       bool diagnosed, bool ready, bool verified) {
  protocol::Integration r;
  r.provider_id = "codex";
  r.title = "Codex";
  r.revision = "3";
  r.cli_installed = cli;
  r.enabled = enabled;
  r.setup = setup;
  r.diagnosed = diagnosed;
  r.ready = ready;
  r.verified = verified;
  r.diagnostic = json::Value(nullptr);
  r.health = json::Value(nullptr);
  return api::Integration(std::move(r));
}

// The version set here is the one quoted in the expected detail lines, so changing it means
// changing those lines too.
readiness::AgentCheck checked(Login login, bool installed = true) {
  protocol::AgentStatus s;
  s.provider_id = "codex";
  s.title = "Codex";
  s.installed = installed;
  s.version = "1.2.0";
  s.login = login;
  s.install_command = "npm install -g @openai/codex";
  return readiness::AgentCheck(std::move(s));
}

TEST(CardPresentation, TheFirstMatchingRowDecides) {
  // This check reports the program as not installed and also names a path problem; the expected
  // card speaks of the path and not of a missing program, even while checking.
  auto path_bad = checked(Login::SignedIn, false);
  path_bad.path_problem = "/opt/codex 不存在";
  auto signed_out_detail = checked(Login::SignedOut);
  signed_out_detail.login_detail = "令牌过期";
  // The reason set here is expected nowhere: an unknown login shows only the general sentence,
  // whereas the signed-out reason above appears in brackets.
  auto unknown_detail = checked(Login::Unknown);
  unknown_detail.login_detail = "超时";
  auto in = checked(Login::SignedIn);
  auto out = checked(Login::SignedOut);
  const auto hooks = IntegrationSetup::Hooks;
  // The missing row has enabled, diagnosed, ready and verified all true and still expects the
  // not-installed badge. In the same way, switched off beats signed out, signed out beats
  // verified, and an undiagnosed hook set-up beats verified.
  struct Case {
    const char* name;
    api::Integration integration;
    // Points at the locals above, which must outlive the table.
    const readiness::AgentCheck* check;
    // A running check replaces the detail line but not the badge: the row that is ready while
    // checking keeps its success badge.
    bool checking;
    // Detail, badge, tone and a flag, in that order. In these rows the flag is true exactly where
    // the tone is Warning.
    CardPresentation want;
  } cases[] = {
      {"bad path wins over checking",
       agent(false, false, hooks, false, false, false),
       &path_bad,
       true,
       {"你指定的路径用不了：/opt/codex 不存在", "路径无效", Tone::Warning, true}},
      {"missing while checking",
       agent(false, false, hooks, false, false, false),
       nullptr,
       true,
       {"正在检查本机 CLI…", "未安装", Tone::Faint, false}},
      {"found by the check first",
       agent(false, false, hooks, false, false, false),
       &in,
       false,
       {"已检测到 CLI，正在同步接入状态…", "未安装", Tone::Faint, false}},
      {"missing",
       agent(false, true, hooks, true, true, true),
       nullptr,
       false,
       {"尚未检测到本机 CLI", "未安装", Tone::Faint, false}},
      {"off before signed out",
       agent(true, false, hooks, true, true, true),
       &out,
       false,
       {"版本 1.2.0 · 未登录 · 状态提醒已关闭，原生终端仍可用", "已关闭", Tone::Muted, false}},
      {"signed out with its detail",
       agent(true, true, hooks, true, true, true),
       &signed_out_detail,
       false,
       {"版本 1.2.0 · 未登录（令牌过期）", "未登录", Tone::Warning, true}},
      {"hooks not diagnosed yet",
       agent(true, true, hooks, false, true, true),
       &in,
       false,
       {"版本 1.2.0 · 已登录 · 正在自动配置状态接入…", "检查中", Tone::Muted, false}},
      {"verified",
       agent(true, true, hooks, true, true, true),
       &in,
       false,
       {"版本 1.2.0 · 已登录", "已接入", Tone::Success, false}},
      {"verified with a login problem",
       agent(true, true, hooks, true, true, true),
       &unknown_detail,
       false,
       {"版本 1.2.0 · 无法确认登录", "需留意", Tone::Warning, true}},
      {"ready without a check",
       agent(true, true, hooks, true, true, false),
       nullptr,
       false,
       {"已检测到本机 CLI", "已就绪", Tone::Success, false}},
      {"ready while checking",
       agent(true, true, hooks, true, true, false),
       &in,
       true,
       {"正在检查本机 CLI…", "已就绪", Tone::Success, false}},
      {"manual set-up",
       agent(true, true, IntegrationSetup::Manual, true, false, false),
       &in,
       false,
       {"版本 1.2.0 · 已登录", "需在终端完成", Tone::Warning, true}},
      {"no set-up",
       agent(true, true, std::nullopt, false, false, false),
       &in,
       false,
       {"版本 1.2.0 · 已登录", "需在终端完成", Tone::Warning, true}},
      {"extension not ready",
       agent(true, true, IntegrationSetup::LaunchExtension, true, false, false),
       &in,
       false,
       {"版本 1.2.0 · 已登录", "需处理", Tone::Warning, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(card_presentation(c.integration, c.check, c.checking), c.want) << c.name;
}

TEST(CardPresentation, FlagsFollowTheRecordsAndTheCheck) {
  auto missing = checked(Login::Unchecked, false);
  // Differs from missing only by cli_path, so the pair shows that a given path alone withdraws the
  // install offer.
  auto given_path = checked(Login::Unchecked, false);
  given_path.cli_path = "/opt/codex";
  auto out = checked(Login::SignedOut);
  out.login_command = "codex login";
  auto manual = agent(true, true, IntegrationSetup::Manual, true, false, false);
  // The number 3 sits between two strings to show that entries of another type are skipped without
  // losing those after them.
  manual.diagnostic = *json::parse(R"({"instructions": ["/plugin install x", 3, "信任插件"]})");
  auto manual_done = manual;
  // Only verified changes, which moves the plug-in steps from pending to done.
  manual_done.verified = true;
  // Used with two checks: signed out, the card offers the login and no hooks step; with no check
  // at all, the hooks step appears instead.
  auto hooks_pending = agent(true, true, IntegrationSetup::Hooks, true, false, false);
  struct Case {
    const char* name;
    api::Integration integration;
    const readiness::AgentCheck* check;
    // Passed in by the caller. The two install rows have it false and still expect the first flag
    // set, so it is not simply copied there.
    bool attention;
    // The seven flags are filled by position, so a reordering of the fields in CardFlags would
    // silently change what these rows mean.
    CardFlags want;
  } cases[] = {
      {"install offered",
       agent(false, false, IntegrationSetup::Hooks, false, false, false),
       &missing,
       false,
       {true, true, false, false, false, false, false}},
      {"no install once a path is given",
       agent(false, false, IntegrationSetup::Hooks, false, false, false),
       &given_path,
       false,
       {true, false, false, false, false, false, false}},
      {"login offered, no step",
       hooks_pending,
       &out,
       true,
       {true, false, true, false, false, false, false}},
      {"hooks step needed",
       hooks_pending,
       nullptr,
       true,
       {true, false, false, false, false, false, true}},
      {"plug-in steps pending",
       manual,
       nullptr,
       true,
       {true, false, false, true, false, false, false}},
      {"plug-in steps done",
       manual_done,
       nullptr,
       false,
       {false, false, false, false, true, false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(card_flags(c.integration, c.check, c.attention), c.want) << c.name;
  // Of the three entries, the two strings remain in their original order.
  EXPECT_EQ(instructions(manual), (std::vector<std::string>{"/plugin install x", "信任插件"}));
}

}  // namespace
}  // namespace tarv::app::integrations
