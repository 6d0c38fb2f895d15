// The working dots' timer runs only while a run works: an idle window does
// not wake for dots nobody sees, and a run that starts working turns them.
#include <gtest/gtest.h>

#include "root/desktop.hpp"
#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

TEST(WorkingDots, TurnOnlyWhileARunWorks) {
  ui::testing::ensure_qt();
  app::testing::ScriptedDesktop s({app::testing::session("a", "/p")}, {1100, 700});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced() && !s.d().busy(); })) << s.d().status();
  EXPECT_FALSE(s.d().pane_area().dots_turning());

  const auto changed = [&](protocol::Session session, std::uint64_t revision) {
    protocol::SessionDelta delta;
    delta.revision = revision;
    delta.base_revision = revision - 1;
    delta.upsert = {std::move(session)};
    s.link->notify("session.changed", json::to_value(protocol::SessionUpdate(delta)));
  };
  changed(app::testing::working("a", "/p"), 2);
  ASSERT_TRUE(s.serve_until([&] { return s.d().pane_area().dots_turning(); }));

  auto done = app::testing::session("a", "/p");
  done.agent_state = domain::AgentState::Completed;
  changed(done, 3);
  EXPECT_TRUE(s.serve_until([&] { return !s.d().pane_area().dots_turning(); }));
}

}  // namespace
}  // namespace tarv::app
