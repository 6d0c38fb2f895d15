// Session mutations under their receipts, the archive and restart intents,
// removal of archived sessions and the session reads.
#include "business_fixture.hpp"

namespace tarv::repository {
namespace {

using namespace testing;
using domain::LaunchPhase;

std::string id_member(const Session& s) { return R"("session_id":")" + s.session_id + "\""; }

TEST(SessionMutations, RenameOnceReplayAndConflict) {
  TempDir dir;
  auto repo = open_store(dir);
  Session s = launched(*repo, open_request("r1"));
  auto [snap, rx] = *repo->subscribe();
  const std::string params = with_ids("rn", id_member(s) + R"(,"title":"  构建 修复  ")");
  auto first = call(*repo, "session.rename", params);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->find("session")->find("title")->as_string(), "构建 修复");
  auto changes = drain(rx);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(std::get<Change>(changes[0]).delta->upsert.at(0).details.user_title, "构建 修复");

  auto again = call(*repo, "session.rename", params);
  ASSERT_TRUE(again);
  EXPECT_EQ(text(*again), text(*first));
  EXPECT_TRUE(drain(rx).empty());
  EXPECT_EQ(
      refusal(call(*repo, "session.rename", with_ids("rn", id_member(s) + R"(,"title":"x")"))),
      request_conflict_text);

  struct Case {
    std::string title;
    std::string error;
    std::optional<std::string> user_title;
  };
  const std::vector<Case> cases = {
      {R"("   ")", "", std::nullopt},
      {"null", "", std::nullopt},
      {"7", "invalid_title", std::nullopt},
      {R"("a\u0007b")", "unsafe_session_title", std::nullopt},
      {R"("a\u0000b")", "unsafe_session_title", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto r = call(*repo, "session.rename",
                  with_ids("case" + std::to_string(n++), id_member(s) + R"(,"title":)" + c.title));
    EXPECT_EQ(refusal(r), c.error) << c.title;
    if (r) {
      EXPECT_EQ(repo->session_by_id(s.session_id)->details.user_title, c.user_title) << c.title;
    }
  }
}

TEST(SessionMutations, ArchiveNeedsItsIntentAndAnEndedLaunch) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session running = launched(*repo, agent_request("r1"));
  const std::string params = with_ids("ar", id_member(running));
  EXPECT_EQ(refusal(call(*repo, "session.archive", params)), "archive_intent_required");

  // A live agent that cannot resume needs the caller's explicit flag.
  EXPECT_EQ(refusal(repo->prepare_archive(parse(params))),
            "official_recovery_identity_not_verified");
  EXPECT_EQ(refusal(repo->prepare_archive(
                parse(with_ids("ar2", id_member(running) + R"(,"stop_unresumable":"true")")))),
            "official_recovery_identity_not_verified");
  const std::string flagged = with_ids("ar3", id_member(running) + R"(,"stop_unresumable":true)");
  auto intent = repo->prepare_archive(parse(flagged));
  ASSERT_TRUE(intent) << intent.error().message();
  ASSERT_NE(intent->session(), nullptr);
  EXPECT_EQ(repo->operation("tarv-desktop", "ar3")->state, OperationState::Accepted);
  EXPECT_TRUE(repo->prepare_archive(parse(flagged))->is_replay());
  EXPECT_EQ(refusal(call(*repo, "session.archive", flagged)),
            "physical_exit_confirmation_required_before_archive");

  Session done = ended(*repo, running);
  auto [snap, rx] = *repo->subscribe();
  auto archived = call(*repo, "session.archive", flagged);
  ASSERT_TRUE(archived) << archived.error().message();
  EXPECT_TRUE(repo->session_by_id(done.session_id)->details.archived);
  auto changes = drain(rx);
  ASSERT_EQ(changes.size(), 1u);
  const auto& delta = *std::get<Change>(changes[0]).delta;
  EXPECT_EQ(delta.remove, std::vector<std::string>{done.session_id});
  EXPECT_TRUE(delta.workspaces.has_value());
  EXPECT_EQ(text(*call(*repo, "session.archive", flagged)), text(*archived));
  EXPECT_EQ(repo->operation("tarv-desktop", "ar3")->state, OperationState::Succeeded);

  // A session restarted after its intent is not archived by it.
  Session other = ended(*repo, launched(*repo, agent_request("r2", "claude", "/work/b")));
  const std::string stale = with_ids("ar4", id_member(other));
  ASSERT_TRUE(repo->prepare_archive(parse(stale)));
  OpenRequest again = agent_request("r3", "claude", "/work/b");
  again.open.session_id = other.session_id;
  again.params = json::to_value(again.open);
  launched(*repo, again, "session.restore");
  EXPECT_EQ(refusal(call(*repo, "session.archive", stale)), "archive_launch_replaced");

  auto unarchived = call(*repo, "session.unarchive", with_ids("un", id_member(done)));
  ASSERT_TRUE(unarchived);
  EXPECT_FALSE(repo->session_by_id(done.session_id)->details.archived);
}

TEST(SessionMutations, RestartIntentChecks) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session agent = launched(*repo, agent_request("r1"));
  Session shell = launched(*repo, open_request("r2", "/work/b"));
  struct Case {
    std::string params;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"request_id":"x","session_id":"s"})", "caller_id_required"},
      {with_ids("p1", id_member(shell) + R"(,"mode":"fresh")"), "session_not_restartable"},
      {with_ids("p2", id_member(agent) + R"(,"mode":"resume")"), "resume_identity_not_verified"},
      {with_ids("p3", id_member(agent) + R"(,"mode":"fresh","expected_launch_id":"old")"),
       "stale_session_launch"},
      {with_ids("p4", id_member(agent) + R"(,"mode":"fresh")"), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal(repo->prepare_restart(parse(c.params))), c.error) << c.params;
  EXPECT_TRUE(is_pending_restart_intent(*repo->operation("tarv-desktop", "p4")));
  ended(*repo, agent);
  EXPECT_EQ(refusal(repo->prepare_restart(
                parse(with_ids("p5", id_member(agent) + R"(,"mode":"fresh")")))),
            "physical_execution_already_ended");
}

TEST(SessionMutations, InteractionsMarkReadWithinTheClockBound) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session s = launched(*repo, agent_request("r1"));
  auto member = [&](std::int64_t at) {
    return id_member(s) + R"(,"launch_id":")" + s.launch_id + R"(","interacted_at_ms":)" +
           std::to_string(at);
  };
  EXPECT_EQ(refusal(call(*repo, "session.read", with_ids("i0", id_member(s)))),
            "launch_id_required");
  EXPECT_EQ(refusal(call(*repo, "session.read", with_ids("i1", member(clock.ms() + 5001)))),
            "invalid_interaction_clock");
  EXPECT_TRUE(call(*repo, "session.read", with_ids("i2", member(clock.ms() + 5000))));
  EXPECT_EQ(refusal(repo->interact_session("session.rename", parse(with_ids("i3", member(1))),
                                           parse(with_ids("i3", member(1))))),
            "invalid_interaction_method");
  EXPECT_EQ(refusal(repo->interact_session("attention.ack", parse(with_ids("i4", member(1))),
                                           parse(with_ids("i5", member(1))))),
            "interaction_request_identity_changed");
  // The completed members are applied; the receipt belongs to the request
  // as sent, so its repeat finds the stored outcome.
  const std::string sent = with_ids("i6", id_member(s));
  auto acked =
      repo->interact_session("attention.ack", parse(with_ids("i6", member(1))), parse(sent));
  ASSERT_TRUE(acked) << acked.error().message();
  auto again = repo->replay_business_mutation("attention.ack", parse(sent));
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, *acked);
  auto completed =
      repo->replay_business_mutation("attention.ack", parse(with_ids("i6", member(1))));
  EXPECT_EQ(refusal(completed), std::string(request_conflict_text));
}

TEST(SessionMutations, RemovalOfArchivedEndedSessions) {
  TempDir dir;
  auto repo = open_store(dir);
  Session a = archived_session(*repo, "r1", "/work/a");
  Session b = archived_session(*repo, "r2", "/work/a");
  Session live = launched(*repo, open_request("r3", "/work/a"));

  const std::string mixed =
      with_ids("m1", R"("session_ids":[")" + a.session_id + R"(",")" + live.session_id + R"("])");
  EXPECT_EQ(refusal(call(*repo, "session.remove", mixed)),
            "only_archived_nonlive_sessions_can_be_removed");
  EXPECT_TRUE(repo->session_by_id(a.session_id));
  const std::string stale = with_ids(
      "m2", R"("session_ids":[")" + a.session_id + R"("],"expected_launch_ids":{"other":"x"})");
  EXPECT_EQ(refusal(call(*repo, "session.remove", stale)), "stale_session_launch");

  auto [snap, rx] = *repo->subscribe();
  const std::string both =
      with_ids("m3", R"("session_ids":[")" + b.session_id + R"(",")" + a.session_id + R"("])");
  auto removed = call(*repo, "session.remove", both);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(text(*removed->find("removed")),
            R"([")" + b.session_id + R"(",")" + a.session_id + R"("])");
  EXPECT_EQ(text(*removed->find("removed_launches")),
            R"([")" + b.launch_id + R"(",")" + a.launch_id + R"("])");
  EXPECT_EQ(refusal(repo->session_by_id(a.session_id)), "unknown_session");
  EXPECT_TRUE(*repo->is_removed_launch(a.launch_id));
  EXPECT_FALSE(*repo->is_removed_launch(live.launch_id));
  auto changes = drain(rx);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(std::get<Change>(changes[0]).delta->remove.size(), 2u);
  EXPECT_EQ(text(*call(*repo, "session.remove", both)), text(*removed));

  // A removed session id can never be launched again.
  OpenRequest reuse = open_request("r4", "/work/a", a.session_id);
  EXPECT_EQ(refusal(repo->prepare_launch_operation("session.open", reuse.params, reuse.open)),
            "removed_session_id");
}

TEST(SessionMutations, ReadsOfOneSessionTheArchiveAndTheInbox) {
  TempDir dir;
  Clock clock;
  Environment env = agent_environment(clock);
  auto repo = open_store(dir, env);
  std::vector<Session> archived;
  for (int i = 0; i < 3; ++i) {
    clock.advance(1000);
    archived.push_back(archived_session(*repo, "a" + std::to_string(i), "/work/a"));
  }
  Session live = launched(*repo, open_request("l1", "/work/b"));

  auto both = call(*repo, "session.get",
                   R"({"session_id":")" + live.session_id + R"(","launch_id":")" +
                       archived[0].launch_id + "\"}");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->find("session")->find("session_id")->as_string(), live.session_id);

  struct Case {
    std::string params;
    std::size_t sessions;
    std::uint64_t offset;
    std::uint64_t limit;
  };
  const std::vector<Case> cases = {{"{}", 3, 0, 32},
                                   {R"({"limit":0})", 1, 0, 1},
                                   {R"({"limit":500})", 3, 0, 64},
                                   {R"({"offset":7})", 0, 7, 32}};
  for (const auto& c : cases) {
    auto page = call(*repo, "session.archived.list", c.params);
    ASSERT_TRUE(page) << c.params;
    EXPECT_EQ(page->find("sessions")->as_array().size(), c.sessions) << c.params;
    EXPECT_EQ(page->find("total")->as_u64(), 3u) << c.params;
    EXPECT_EQ(page->find("offset")->as_u64(), c.offset) << c.params;
    EXPECT_EQ(page->find("limit")->as_u64(), c.limit) << c.params;
  }
  // Newest archive first.
  auto page = call(*repo, "session.archived.list", "{}");
  EXPECT_EQ(page->find("sessions")->as_array()[0].find("session_id")->as_string(),
            archived[2].session_id);

  auto inbox = call(*repo, "inbox.list", "{}");
  ASSERT_TRUE(inbox);
  EXPECT_TRUE(inbox->find("sessions")->as_array().empty());
}

}  // namespace
}  // namespace tarv::repository
