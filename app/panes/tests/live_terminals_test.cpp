#include "panes/live_terminals.hpp"

#include <gtest/gtest.h>

namespace tarv::app::panes {
namespace {

namespace te = terminal::terminal_event;

TEST(LiveTerminals, BrokenStreamsAreRebuiltAfterABackOff) {
  LiveTerminals live;
  EXPECT_TRUE(live.may_create("run", 0));
  double now = 1000;
  for (double wait : {200.0, 500.0, 1000.0, 2000.0}) {
    SCOPED_TRACE(wait);
    EXPECT_TRUE(live.note_event("run", terminal::TerminalEvent{te::RebuildNeeded{}}, now));
    // The broken view stays until the new one is made after the wait.
    EXPECT_EQ(live.next_rebuild_at(now), std::optional<double>(now + wait));
    EXPECT_FALSE(live.may_create("run", now + wait - 1));
    EXPECT_TRUE(live.may_create("run", now + wait));
    // Over: no more wake-ups while the new view attaches.
    EXPECT_EQ(live.next_rebuild_at(now + wait), std::nullopt);
    now += wait;
  }
  // After four failures no view is made again by itself.
  live.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, now);
  live.drop_broken();
  EXPECT_FALSE(live.may_create("run", now + 1e6));
  EXPECT_EQ(live.next_rebuild_at(now), std::nullopt);
  // A new connection starts over.
  live.reset();
  EXPECT_TRUE(live.may_create("run", now));
}

TEST(LiveTerminals, AfterFourRebuildsItGivesUpUntilTheRunIsOffViewOnce) {
  LiveTerminals live;
  for (int i = 0; i < 4; ++i) {
    live.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, 0);
    EXPECT_FALSE(live.given_up("run")) << i;
  }
  live.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, 0);
  live.drop_broken();
  EXPECT_TRUE(live.given_up("run"));
  // Still on view: the count stays.
  live.forget_rebuilds_off({PaneRun{"run"}, PaneRun{"other"}});
  EXPECT_TRUE(live.given_up("run"));
  // Hidden once (another session in view), then shown again: four more.
  PaneRun hidden{"run"};
  hidden.visible = false;
  live.forget_rebuilds_off({hidden});
  EXPECT_FALSE(live.given_up("run"));
  EXPECT_TRUE(live.may_create("run", 0));
  live.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, 0);
  live.forget_rebuilds_off({});
  EXPECT_EQ(live.next_rebuild_at(0), std::nullopt);
}

// The holder went away: the tries to reach the live run failed until the
// run's end was known, and then its final screen is fetched all the same.
TEST(LiveTerminals, ARunWhoseEndBecameKnownIsShownAgainAfterTheLiveTriesGaveUp) {
  LiveTerminals live;
  PaneRun run{"run", RunPhase::Running};
  for (int i = 0; i < 5; ++i) live.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, 0);
  live.drop_broken();
  live.forget_rebuilds_off({run});
  EXPECT_TRUE(live.given_up("run"));
  for (RunPhase ended : {RunPhase::Exited, RunPhase::Stopped}) {
    SCOPED_TRACE(static_cast<int>(ended));
    LiveTerminals again;
    for (int i = 0; i < 5; ++i)
      again.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, 0);
    again.drop_broken();
    PaneRun over{"run", ended};
    again.forget_rebuilds_off({over});
    EXPECT_FALSE(again.given_up("run"));
    EXPECT_TRUE(again.may_create("run", 0));
    // Once: breaks of the ended run's own views count as before.
    for (int i = 0; i < 5; ++i)
      again.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, 0);
    again.forget_rebuilds_off({over});
    EXPECT_TRUE(again.given_up("run"));
  }
  // Not while it is hidden or its end is not known.
  PaneRun unknown{"run", RunPhase::Unknown};
  live.forget_rebuilds_off({unknown});
  EXPECT_TRUE(live.given_up("run"));
}

// Breaks apart from each other never add up to giving up: once the view
// has attached again, the next break waits the first back-off only.
TEST(LiveTerminals, AnAttachedViewStartsItsRebuildCountOver) {
  LiveTerminals live;
  for (int i = 0; i < 4; ++i) live.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, 0);
  live.drop_broken();
  live.forget_rebuilds("run");  // what the maintenance does once the view is ready
  EXPECT_FALSE(live.given_up("run"));
  live.note_event("run", terminal::TerminalEvent{te::StreamLost{}}, 5000);
  live.drop_broken();
  EXPECT_EQ(live.next_rebuild_at(5000), std::optional<double>(5200));
  EXPECT_FALSE(live.given_up("run"));
}

TEST(LiveTerminals, RunsWithoutAFinalScreenAreNotShownAgain) {
  LiveTerminals live;
  EXPECT_TRUE(live.note_event("gone", terminal::TerminalEvent{te::RunEnded{}}, 0));
  EXPECT_TRUE(live.ended("gone"));
  EXPECT_FALSE(live.may_create("gone", 1e9));
  EXPECT_FALSE(live.note_event("gone", terminal::TerminalEvent{te::Interacted{}}, 0));
  live.reset();
  EXPECT_TRUE(live.may_create("gone", 0));
}

TEST(LiveTerminals, PhasesThatShowATerminal) {
  EXPECT_FALSE(phase_shows_terminal(RunPhase::Starting));
  EXPECT_FALSE(phase_shows_terminal(RunPhase::Unknown));
  EXPECT_TRUE(phase_shows_terminal(RunPhase::Running));
  EXPECT_TRUE(phase_shows_terminal(RunPhase::Exited));
  EXPECT_FALSE(phase_observes(RunPhase::Running));
  EXPECT_TRUE(phase_observes(RunPhase::Stopped));
}

}  // namespace
}  // namespace tarv::app::panes
