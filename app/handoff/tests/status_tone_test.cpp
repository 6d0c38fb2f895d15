// The dot of a hand-off target: the tone of the very status word the
// window shows for the run, whether or not its list is current.
#include <gtest/gtest.h>

#include "handoff/hand_off.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::handoff {
namespace {

using protocol::Tone;

// Each case takes its word from display::signal with the same session and synced flag, then hands
// that word to status_tone. Out of sync, a working session drops to Muted while an unread finished
// one keeps Done.
TEST(StatusTone, TheToneOfTheWordTheWindowShows) {
  auto waiting = app::testing::session("w", "/p");
  waiting.agent_state = domain::AgentState::Waiting;
  // attention is an optional, so it must hold a value before its reason can be written through the
  // arrow.
  waiting.details.attention.emplace();
  waiting.details.attention->reason = domain::AttentionReason::permission();
  auto shell = app::testing::session("sh", "/p");
  // With no provider id the session counts as a plain shell, expected to be Idle.
  shell.details.provider_id.reset();
  struct Case {
    const char* what;
    protocol::Session session;
    bool synced;
    Tone tone;
  };
  const Case cases[] = {
      {"working", app::testing::working("a", "/p"), true, Tone::Working},
      {"finished, unread", app::testing::finished("b", "/p", true), true, Tone::Done},
      {"finished, unread, list not current", app::testing::finished("b", "/p", true), false,
       Tone::Done},
      {"asking for a permission", waiting, true, Tone::Attention},
      {"working, list not current", app::testing::working("a", "/p"), false, Tone::Muted},
      {"a plain shell", shell, true, Tone::Idle},
  };
  for (const auto& c : cases) {
    const auto word = display::signal(c.session, c.synced).label;
    EXPECT_EQ(status_tone(c.session, word), c.tone) << c.what;
  }
}

// The session is working, yet the word decides: a label that matches no status gives Muted, not
// Working.
TEST(StatusTone, AWordNoStatusGivesShowsNoDot) {
  EXPECT_EQ(status_tone(app::testing::working("a", "/p"), "别的"), Tone::Muted);
}

}  // namespace
}  // namespace tarv::app::handoff
