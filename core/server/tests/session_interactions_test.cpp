// Session interactions as the dispatcher completes them: the session found
// from a launch, the time filled in, and repeats answered from the receipt
// of the request as it was sent.
#include <gtest/gtest.h>

#include "../../repository/tests/store_fixture.hpp"
#include "sessions/session_interactions.hpp"

namespace tarv::server {
namespace {

using namespace repository::testing;

class Interactions : public ::testing::Test {
 protected:
  void SetUp() override {
    repository::testing::Clock clock;
    now = clock.ms();
    repository::Environment env;
    env.now_ms = clock.fn();
    repo = open_store(dir, std::move(env));
    session = launched(*repo, open_request("r1"));
  }
  Result<json::Value> call(std::string_view method, const std::string& members) {
    return interact_with_session(*repo, method,
                                 parse(R"({"caller_id":"tarv-desktop",)" + members + "}"), now);
  }
  std::string refusal(const Result<json::Value>& r) { return r ? "" : r.error().message; }

  TempDir dir;
  std::int64_t now = 0;
  std::shared_ptr<repository::Repository> repo;
  repository::Session session;
};

TEST_F(Interactions, ALaunchIdFindsTheSessionAndRepeatsReplay) {
  const std::string sent = R"("request_id":"i1","launch_id":")" + session.launch_id + "\"";
  auto first = call("session.read", sent);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->find("session")->find("session_id")->as_string(), session.session_id);
  // The same request again answers the stored outcome, even after the
  // launch is gone from the store's view.
  auto again = call("session.read", sent);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(refusal(call("session.read", R"("request_id":"i1","launch_id":"other")")),
            std::string(repository::request_conflict_text));
}

TEST_F(Interactions, MissingMembersAndForeignLaunches) {
  EXPECT_EQ(refusal(call("attention.ack", R"("request_id":"i2")")), "launch_id_required");
  EXPECT_EQ(refusal(call("attention.ack", R"("request_id":"i3","launch_id":"nope")")),
            "unknown_launch");
  EXPECT_EQ(refusal(interact_with_session(*repo, "session.dismiss", parse("{}"), now)),
            "caller_id_required");
  // A given session id is passed on as it is; the launch is then not read.
  EXPECT_EQ(refusal(call("session.dismiss", R"("request_id":"i4","session_id":7,"launch_id":")" +
                                                session.launch_id + "\"")),
            "session_id_required");
}

TEST_F(Interactions, AnExplicitTimeIsKeptAndAFarFutureOneRefused) {
  const std::string launch = R"("launch_id":")" + session.launch_id + "\"";
  EXPECT_TRUE(call("session.read", R"("request_id":"i5",)" + launch + R"(,"interacted_at_ms":)" +
                                       std::to_string(now - 10)));
  EXPECT_EQ(
      refusal(call("session.read", R"("request_id":"i6",)" + launch + R"(,"interacted_at_ms":)" +
                                       std::to_string(now + 60000))),
      "invalid_interaction_clock");
}

}  // namespace
}  // namespace tarv::server
