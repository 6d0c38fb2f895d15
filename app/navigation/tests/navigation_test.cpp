// Matching a navigation target to one exact run.
#include "navigation/navigation.hpp"

#include <gtest/gtest.h>

namespace tarv::app::navigation {
namespace {

protocol::Session run(std::string session, std::string launch) {
  protocol::Session s;
  s.session_id = std::move(session);
  s.launch_id = std::move(launch);
  return s;
}

TEST(Navigation, OnlyTheExactRunOfTheSameHostMatches) {
  // Session s2 has two runs, l2 and l3, so a match on the session alone could land on the wrong
  // one.
  const std::vector<protocol::Session> list = {run("s1", "l1"), run("s2", "l2"), run("s2", "l3")};
  struct Case {
    const char* host;
    protocol::NavigationTarget target;
    const char* launch;  // the match, or nullptr
    std::string_view error;
  };
  // H against h shows that host case counts, and two empty hosts do not match either. In the last
  // row s1 and l2 are both listed, but not together, so the pair is stale.
  const Case cases[] = {
      {"h", {"h", "s2", "l3", 0}, "l3", ""},
      {"h", {"h", "s2", "l3", 42}, "l3", ""},  // the turn takes no part
      {"h", {"H", "s2", "l3", 0}, nullptr, other_host_text},
      {"", {"", "s2", "l3", 0}, nullptr, other_host_text},
      {"h", {"h", "s2", "l9", 0}, nullptr, stale_run_text},  // never another run
      {"h", {"h", "s1", "l2", 0}, nullptr, stale_run_text},
  };
  for (const auto& c : cases) {
    auto got = exact_target(c.host, c.target, list);
    if (c.launch) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->launch_id, c.launch);
    } else {
      // The assertion ends the test here, since error() may only be read when no run was returned.
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
    }
  }
  EXPECT_EQ(failure_text(stale_run_text),
            "无法定位原运行：通知对应的运行已经失效；未进入另一个运行，也未启动新 CLI；"
            "未恢复或启动其他 CLI。");
}

}  // namespace
}  // namespace tarv::app::navigation
