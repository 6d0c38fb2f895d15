// What the restart and quit prompts count, against a scripted service: the
// service's own report of its live sessions is the count shown, whatever
// the window's list holds; before the service answered, the list counts.
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

protocol::Session running_session(std::string id, bool can_resume) {
  auto s = app::testing::session(std::move(id), "/p");
  s.phase = domain::LaunchPhase::Running;
  s.details.can_resume = can_resume;
  return s;
}

struct ServiceReport {
  std::uint64_t live = 0;
  std::uint64_t resumable = 0;
  std::uint64_t stale = 0;
};

// A window listing two running sessions (one resumable) whose service
// reports `reported` about itself.
struct ReportingService : app::testing::ScriptedDesktop {
  explicit ReportingService(ServiceReport reported)
      : ScriptedDesktop({running_session("a", true), running_session("b", false)}, {900, 600}) {
    answers["core.status"] = [reported](const json::Value&) {
      protocol::CoreStatusResult r;
      r.pid = 1;
      r.version = std::string(tarv::version);
      r.executable = "/usr/bin/tarv-core";
      r.runtime_mode = "development";
      r.image_health = "intact";
      r.live_sessions = reported.live;
      r.resumable_live_sessions = reported.resumable;
      r.stale_holders = reported.stale;
      return json::to_value(r);
    };
    EXPECT_TRUE(serve_until([&] { return d().synced() && d().last_core_status(); }));
  }
};

TEST(ServicePrompts, TheRestartPromptCountsWhatTheServiceReports) {
  ui::testing::ensure_qt();
  struct Case {
    ServiceReport reported;
    const char* detail_start;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      // The service has taken none of the listed runs: nothing to stop.
      {{0, 0, 0}, "当前没有运行中的会话。", {"取消", "重启后台服务"}},
      // It holds one more than the window lists (one archived, say).
      {{3, 2, 0}, "当前有 3 个运行中的会话。", {"取消", "仅重启后台服务", "重启并停止会话"}},
      {{1, 1, 1},
       "当前有 1 个运行中的会话（其中 1 个的旧运行副本已失效）。",
       {"取消", "重启并停止会话", "仅重启后台服务"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail_start);
    ReportingService f(c.reported);
    f.act([](Desktop& d, ui::Context<Desktop>& cx) { d.restart_core(cx); });
    ASSERT_TRUE(f.prompt_says("重启后台服务？"));
    EXPECT_TRUE(f.last_prompt().detail.starts_with(c.detail_start)) << f.last_prompt().detail;
    EXPECT_EQ(f.last_prompt().answers, c.answers);
    f.answer_prompt(0);
  }
}

TEST(ServicePrompts, TheQuitPromptCountsWhatTheServiceReports) {
  ui::testing::ensure_qt();
  ReportingService f({3, 2, 0});
  f.act([](Desktop& d, ui::Context<Desktop>& cx) { d.quit_all(cx); });
  ASSERT_TRUE(f.prompt_says("完全退出 TARV 并停止后台服务？"));
  EXPECT_TRUE(f.last_prompt().detail.starts_with("这会关闭窗口、停止当前 3 个运行中的会话"))
      << f.last_prompt().detail;
  EXPECT_NE(f.last_prompt().detail.find("其中 2 个支持官方恢复的 Agent"), std::string::npos)
      << f.last_prompt().detail;
  f.answer_prompt(0);
}

}  // namespace
}  // namespace tarv::app
