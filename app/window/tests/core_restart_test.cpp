// The service restart's question, the meaning of its answers, and the
// words and tone of each outcome.
#include "window/core_restart.hpp"

#include <gtest/gtest.h>

namespace tarv::app::restart {
namespace {

// The three arguments count the running sessions, those that support official recovery and those
// whose old copy is stale: prompt(3, 1, 2) yields 3, 1 and 2 in its detail text.
TEST(CoreRestart, TheQuestionDependsOnRunningAndStaleSessions) {
  auto none = prompt(0, 0, 0);
  EXPECT_EQ(none.title, "重启后台服务？");
  EXPECT_EQ(none.answers, (std::vector<std::string>{"取消", "重启后台服务"}));
  auto running = prompt(3, 2, 0);
  EXPECT_EQ(running.answers,
            (std::vector<std::string>{"取消", "仅重启后台服务", "重启并停止会话"}));
  EXPECT_TRUE(running.detail.starts_with("当前有 3 个运行中的会话。\n• 仅重启后台服务"));
  EXPECT_NE(running.detail.find("其中 2 个支持官方恢复"), std::string::npos);
  // Stale sessions swap the two restart answers, so index 1 now means restart and stop.
  // stops_sessions has to follow the same order.
  auto stale = prompt(3, 1, 2);
  EXPECT_EQ(stale.answers, (std::vector<std::string>{"取消", "重启并停止会话", "仅重启后台服务"}));
  EXPECT_TRUE(stale.detail.starts_with("当前有 3 个运行中的会话（其中 2 个的旧运行副本已失效）。"));
  EXPECT_NE(stale.detail.find("其中 1 个支持官方恢复"), std::string::npos);
}

TEST(CoreRestart, WhichAnswerStopsSessions) {
  struct Case {
    std::size_t answer;
    std::uint64_t running, stale;
    bool stops;
  };
  // The columns are answer, running, stale, stops. With 2 running, answer 2 stops sessions if none
  // is stale, and answer 1 does if one is. With none running, no answer here stops anything.
  const Case cases[] = {{1, 0, 0, false}, {1, 2, 0, false}, {2, 2, 0, true},
                        {1, 2, 1, true},  {2, 2, 1, false}, {2, 0, 1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(stops_sessions(c.answer, c.running, c.stale), c.stops)
        << c.answer << " " << c.running << " " << c.stale;
  EXPECT_EQ(progress_text(true), "正在停止旧会话并重启后台服务…");
  EXPECT_EQ(progress_text(false), "正在重启后台服务…");
}

TEST(CoreRestart, OutcomeTextsAndTones) {
  using status::NoticeTone;
  const client::Result<void> ok;
  protocol::CoreShutdownResult two{
      .accepted = true, .stopped_sessions = 1, .remaining_live_sessions = 2};
  protocol::CoreShutdownResult zero{
      .accepted = true, .stopped_sessions = 3, .remaining_live_sessions = 0};
  struct Case {
    std::optional<protocol::CoreShutdownResult> shutdown;
    bool stop;
    std::uint64_t stale;
    NoticeTone tone;
    std::string text;
  };
  // With stop set, sessions left alive decide the tone: 2 remaining warn, while a missing shutdown
  // result passes as success even with 4 stale. Without stop, the stale count decides.
  const std::vector<Case> cases = {
      {two, true, 0, NoticeTone::Warning,
       "后台服务已重启，但仍有 2 个会话未能在时限内停止；请稍候刷新或手动停止这些会话。"},
      {zero, true, 0, NoticeTone::Success,
       "后台服务已重启并刷新会话；支持官方恢复的 Agent 打开后会自动接续。"},
      {std::nullopt, true, 4, NoticeTone::Success,
       "后台服务已重启并刷新会话；支持官方恢复的 Agent 打开后会自动接续。"},
      {zero, false, 3, NoticeTone::Warning,
       "后台服务已重启；原有 3 个异常旧会话保持未停，如需刷新权限请点击「重启后台服务」并选「重启并"
       "停止会话」。"},
      {std::nullopt, false, 0, NoticeTone::Success, "后台服务已重启并重新连接。"},
  };
  for (const auto& c : cases) {
    auto said = outcome(ok, c.shutdown, c.stop, c.stale);
    EXPECT_EQ(said.tone, c.tone) << c.text;
    EXPECT_EQ(said.text, c.text);
  }
  // The context goes in front of the error code, giving "reconnect: bridge_exited", and a failure
  // carries no tone.
  auto failed = outcome(std::unexpected(client::Error("bridge_exited").context("reconnect")),
                        std::nullopt, false, 0);
  EXPECT_FALSE(failed.tone);
  EXPECT_EQ(failed.text, "重启后台服务失败：reconnect: bridge_exited。可点击“重新连接”重试。");
}

}  // namespace
}  // namespace tarv::app::restart
