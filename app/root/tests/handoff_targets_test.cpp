// Whom selected text is offered to, against a scripted service: the
// targets stand in the order of the folder's sidebar rows (pinned first),
// a terminal's own run leads as "发给本会话", and text from the project's
// files or changes offers the selected run first as "发给当前会话".
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

std::vector<protocol::Session> three_agents() {
  auto pinned = app::testing::session("c", "/p");
  pinned.details.pinned = true;
  return {app::testing::session("a", "/p"), app::testing::session("b", "/p"), pinned};
}

struct Offered {
  std::string launch;
  std::string label;
};

std::vector<Offered> offered(const handoff::SelectionSend& send) {
  std::vector<Offered> out;
  for (const auto& e : send.entries) out.push_back({e.launch.value_or(""), e.label});
  return out;
}

TEST(HandoffTargets, TargetsFollowTheSidebarAndTheReferenceLeads) {
  ui::testing::ensure_qt();
  app::testing::ScriptedDesktop s(three_agents());
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::SelectSession{"l-b"});
  ASSERT_EQ(s.d().selected_launch(), "l-b");

  struct Case {
    const char* what;
    handoff::SelectionSend send;
    std::vector<std::string> launches;
    std::string first_label;
  };
  const Case cases[] = {
      {"a files view's text",
       handoff::HandOff::offer("/p", std::nullopt, "x", operations::to_this_session,
                               Desktop::handoff_host(), s.d()),
       {"l-b", "l-c", "l-a"},
       "发给当前会话 · title b"},
      {"a terminal's text",
       handoff::HandOff::selection("l-a", "x", Desktop::handoff_host(), s.d()),
       {"l-a", "l-c", "l-b"},
       "发给本会话 · title a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = offered(c.send);
    ASSERT_EQ(got.size(), c.launches.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].launch, c.launches[i]) << i;
    EXPECT_EQ(got[0].label, c.first_label);
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_TRUE(got[i].label.starts_with("发给 "));
  }
}

}  // namespace
}  // namespace tarv::app
