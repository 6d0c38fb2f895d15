#include "tarv/holder/state.hpp"

#include <gtest/gtest.h>

namespace tarv::holder {
namespace {

struct Fixture {
  Spec spec;
  InputQueue input;
  std::optional<State> state;
  FrameQueue frames{4};

  Fixture() {
    spec.cols = 80;
    spec.rows = 24;
    auto t = terminal::Terminal::new_with_facts(80, 24, spec.facts);
    state.emplace(std::move(*t), spec, input);
  }
  void connect() { state->connection = Connection{&frames, 1}; }
};

TEST(HolderState, RepliesWaitForTheControllerWithinTheirBudget) {
  Fixture f;
  f.connect();
  f.state->sequence = 1;
  EXPECT_TRUE(f.state->replies(std::string(65536, 'x')));
  EXPECT_EQ(f.state->pending_reply_bytes, 65536u);
  f.state->sequence = 2;
  EXPECT_FALSE(f.state->replies("y"));
  EXPECT_EQ(f.input.queued(), 0u);
}

TEST(HolderState, WithoutAControllerRepliesGoStraightToTheProgram) {
  Fixture f;
  for (int i = 0; i < 1000; ++i) {
    f.state->sequence = static_cast<std::uint64_t>(i + 1);
    EXPECT_TRUE(f.state->replies(std::string(100, 'r')));
  }
  EXPECT_TRUE(f.state->pending_replies.empty());
  EXPECT_EQ(f.input.queued(), 100'000u);
}

TEST(HolderState, AnAcknowledgementPurgesEveryOlderReply) {
  Fixture f;
  f.connect();
  for (std::uint64_t seq : {3u, 5u, 7u, 9u}) {
    f.state->sequence = seq;
    ASSERT_TRUE(f.state->replies("reply-" + std::to_string(seq)));
  }
  f.state->acknowledge(7);
  ASSERT_EQ(f.state->pending_replies.size(), 1u);
  EXPECT_EQ(f.state->pending_replies.begin()->first, 9u);
  EXPECT_EQ(f.state->pending_reply_bytes, std::string("reply-9").size());
  EXPECT_EQ(f.state->acknowledged_sequence, 7u);
}

TEST(HolderState, PublishReleasesAControllerWhoseQueueIsFull) {
  Fixture f;
  f.connect();
  for (int i = 0; i < 4; ++i) f.state->publish(protocol::Frame{1, 0, {1}});
  EXPECT_TRUE(f.state->connection);
  f.state->publish(protocol::Frame{1, 0, {2}});
  EXPECT_FALSE(f.state->connection);
  EXPECT_TRUE(f.frames.kicked());
}

TEST(HolderState, WelcomeDescribesTheSnapshot) {
  Fixture f;
  f.connect();
  f.state->sequence = 4;
  ASSERT_TRUE(f.state->replies("abc"));
  f.state->exited = true;
  auto w = f.state->welcome(f.spec, 77, "snap");
  EXPECT_EQ(w.pid, 77u);
  EXPECT_EQ(w.snapshot_bytes, 4u);
  EXPECT_EQ(w.snapshot_sha256, sha256_hex("snap"));
  EXPECT_FALSE(w.exited);  // output not yet closed
  ASSERT_EQ(w.pending_replies.size(), 1u);
  EXPECT_EQ(w.pending_replies[0].sequence, 4u);
}

TEST(InputQueueBudget, AutomaticRepliesAndUserInput) {
  InputQueue q;
  ASSERT_TRUE(q.automatic(std::string(max_queued_input, 'a')));
  auto over = q.automatic("b");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "holder_input_budget_exceeded");

  InputQueue user;
  EXPECT_EQ(user.user(std::string(max_user_input, 'u')), InputQueue::Admission::accepted);
  EXPECT_EQ(user.user("x"), InputQueue::Admission::refused);
  EXPECT_EQ(user.user("y"), InputQueue::Admission::dropped);
  while (user.queued() != 0) ASSERT_FALSE(user.take().empty());
  EXPECT_EQ(user.user("z"), InputQueue::Admission::accepted);
}

}  // namespace
}  // namespace tarv::holder
