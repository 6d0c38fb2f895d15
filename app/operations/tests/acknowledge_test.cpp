// Which turn and attention marking a session read names.
#include "operations/acknowledge.hpp"

#include <gtest/gtest.h>

namespace tarv::app::operations {
namespace {

// The navigated turn wins only when its target names this session's run; otherwise the turn comes
// from the pending attention, or stays empty when nothing is pending. The attention id goes along
// only when the turn being sent is the attention's own.
TEST(AcknowledgeParams, NavigatedTurnFirstThenThePendingAttention) {
  protocol::Session s;
  s.session_id = "s";
  s.launch_id = "l";
  domain::Attention attention;
  attention.turn_token.launch_id = "l";
  attention.turn_token.sequence = 4;
  attention.reason = domain::AttentionReason::permission();
  attention.event_id = "e4";
  auto with_attention = s;
  with_attention.details.attention = attention;
  // Turn 7 of the same run, while the attention sits at turn 4: 7 is sent without an id, because
  // naming e4 would mark an attention from a different turn.
  const protocol::NavigationTarget here{"h", "s", "l", 7};
  const protocol::NavigationTarget same_turn{"h", "s", "l", 4};
  // Another session and run, so its turn 9 must be ignored and turn 4 with e4 is sent as if
  // nothing had been navigated to.
  const protocol::NavigationTarget elsewhere{"h", "t", "other", 9};
  struct Case {
    const char* name;
    protocol::Session session;
    std::optional<protocol::NavigationTarget> nav;
    std::optional<std::uint64_t> turn;
    std::optional<std::string> attention_id;
  };
  const Case cases[] = {
      {"nothing pending", s, std::nullopt, std::nullopt, std::nullopt},
      {"pending attention", with_attention, std::nullopt, 4, "e4"},
      {"navigated to another turn", with_attention, here, 7, std::nullopt},
      {"navigated to the attention's turn", with_attention, same_turn, 4, "e4"},
      {"navigated to another run", with_attention, elsewhere, 4, "e4"},
  };
  for (const auto& c : cases) {
    const auto p = acknowledge_params(c.session, c.nav, 1'700'000'000'123);
    EXPECT_EQ(p.session_id, "s") << c.name;
    EXPECT_EQ(p.launch_id, "l") << c.name;
    EXPECT_EQ(p.turn_sequence, c.turn) << c.name;
    EXPECT_EQ(p.attention_id, c.attention_id) << c.name;
    EXPECT_EQ(p.interacted_at_ms, 1'700'000'000'123) << c.name;
  }
  // A negative clock reading is raised to zero, not passed on.
  EXPECT_EQ(acknowledge_params(s, std::nullopt, -5).interacted_at_ms, 0);
}

}  // namespace
}  // namespace tarv::app::operations
