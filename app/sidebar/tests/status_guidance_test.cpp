// The sentence that explains how a session's progress is reported, for
// live and ended runs.
#include <gtest/gtest.h>

#include "sessions.hpp"
#include "sidebar/status_vocabulary.hpp"

namespace tarv::app::status {
namespace {

using domain::LaunchPhase;

// Each case sets phase, agent and reminders, then checks how the sentence opens. The mark after 运行
// matters: an ended run opens with "；" when reminders are off and with "，" when they are on.
TEST(StatusGuidance, AnEndedRunIsNeverSaidToRun) {
  struct Case {
    const char* what;
    LaunchPhase phase;
    bool agent;
    bool reminders;
    std::string_view starts;
  };
  const Case cases[] = {
      {"live, reminders off", LaunchPhase::Running, true, false, "AI 助手正在运行，但"},
      {"exited, reminders off", LaunchPhase::Exited, true, false, "AI 助手已不在运行；"},
      {"stopped, reminders off", LaunchPhase::Stopped, true, false, "AI 助手已不在运行；"},
      {"exited, reminders on", LaunchPhase::Exited, true, true, "AI 助手已不在运行，"},
      {"stopped, reminders on", LaunchPhase::Stopped, true, true, "AI 助手已不在运行，"},
      {"unconfirmed run, reminders off", LaunchPhase::Unknown, true, false, "AI 助手正在运行，但"},
      {"ended plain terminal", LaunchPhase::Exited, false, false, "普通终端或自定义命令"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = testing::session("a", "/p");
    s.phase = c.phase;
    s.details.verified = false;
    s.details.integration_enabled = c.reminders;
    // A session without a provider id is the plain terminal case, whose sentence is the same kind
    // whether or not the run has ended.
    if (!c.agent) s.details.provider_id.reset();
    const auto said = status_guidance(s, true);
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->starts_with(c.starts)) << *said;
    // The prefix check covers only the opening, so the whole sentence is searched for 正在运行 as
    // well.
    if (domain::is_ended(c.phase) && c.agent) {
      EXPECT_EQ(said->find("正在运行"), std::string_view::npos) << *said;
    }
  }
}

TEST(StatusGuidance, NothingBeforeTheFirstSync) {
  auto s = testing::session("a", "/p");
  // Even a session already marked as ended gets no sentence while the second argument, synced, is
  // false.
  s.phase = LaunchPhase::Exited;
  EXPECT_FALSE(status_guidance(s, false));
}

}  // namespace
}  // namespace tarv::app::status
