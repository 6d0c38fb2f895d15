// The notification outbox: entries written by session changes, claims,
// settlements with back-off, manual retries and the platform id look-up.
#include "business_fixture.hpp"
#include "tarv/domain/attention.hpp"

namespace tarv::repository {
namespace {

using namespace testing;

// An outbox entry written straight into the table.
void put_entry(RawDb& raw, const std::string& key, const std::string& delivery,
               const std::string& members) {
  raw.exec("INSERT INTO notification_outbox VALUES('" + key + "','" + delivery + R"(','{"key":")" +
           key + R"(","delivery_id":")" + delivery + "\"," + members + "}')");
}

json::Value entry(Repository& repo, const std::string& key) {
  auto got = call(repo, "notification.get", R"({"key":")" + key + "\"}");
  return got ? *got->find("entry") : json::Value();
}

TEST(NotificationMethods, ClaimOnlyWhenDueAndOnce) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  {
    RawDb raw(dir.db());
    put_entry(raw, "k", "d1",
              R"("action":"deliver","state":"pending","due_ms":)" + std::to_string(clock.ms() + 1));
  }
  const std::string claim = R"({"key":"k","delivery_id":"d1"})";
  EXPECT_EQ(text(*call(*repo, "notification.claim", claim)), R"({"applied":false})");
  EXPECT_EQ(text(*call(*repo, "notification.claim", R"({"key":"k","delivery_id":"old"})")),
            R"({"applied":false})");
  EXPECT_TRUE(
      call(*repo, "notification.pending", R"({"now_ms":-5})")->find("entries")->as_array().empty());
  clock.advance(1);
  EXPECT_EQ(call(*repo, "notification.pending", "{}")->find("entries")->as_array().size(), 1u);
  auto first = call(*repo, "notification.claim", claim);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->find("applied")->as_bool());
  EXPECT_EQ(first->find("entry")->find("state")->as_string(), "dispatching");
  EXPECT_EQ(text(*call(*repo, "notification.claim", claim)), R"({"applied":false})");
}

TEST(NotificationMethods, SettlementBackOffAndFailureForGood) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  {
    RawDb raw(dir.db());
    put_entry(raw, "k", "d", R"("action":"deliver","state":"dispatching","due_ms":0)");
  }
  const std::string retry = R"({"key":"k","delivery_id":"d","state":"pending"})";
  const std::int64_t delays[] = {5000, 10000, 20000, 40000, 80000, 160000, 300000};
  for (std::int64_t expected : delays) {
    auto r = call(*repo, "notification.settle", retry);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->find("entry")->find("due_ms")->as_u64(),
              static_cast<std::uint64_t>(clock.ms() + expected));
    EXPECT_EQ(r->find("entry")->find("state")->as_string(), "pending");
  }
  auto budget =
      call(*repo, "notification.settle",
           R"({"key":"k","delivery_id":"d","state":"pending","error_code":"notification_budget"})");
  EXPECT_EQ(budget->find("entry")->find("failures")->as_u64(), 7u);
  EXPECT_EQ(budget->find("entry")->find("due_ms")->as_u64(),
            static_cast<std::uint64_t>(clock.ms() + 5000));
  auto last = call(*repo, "notification.settle",
                   R"({"key":"k","delivery_id":"d","state":"pending","error_code":"a b"})");
  EXPECT_EQ(last->find("entry")->find("state")->as_string(), "failed");
  EXPECT_TRUE(last->find("entry")->find("error_code")->is_null());
  EXPECT_EQ(last->find("entry")->find("attempts")->as_u64(), 9u);

  auto failure = call(*repo, "notification.last_failure", "{}");
  EXPECT_EQ(failure->find("failure")->find("state")->as_string(), "failed");
  EXPECT_EQ(failure->find("failure")->find("at")->as_u64(), static_cast<std::uint64_t>(clock.ms()));

  EXPECT_EQ(refusal(call(*repo, "notification.retry",
                         with_ids("r0", R"("key":"k","delivery_id":"old")"))),
            "superseded_notification_delivery");
  std::vector<std::int64_t> woken;
  repo->on_notification_due([&](std::int64_t due) { woken.push_back(due); });
  const std::string again = with_ids("r1", R"("key":"k","delivery_id":"d")");
  auto retried = call(*repo, "notification.retry", again);
  ASSERT_TRUE(retried) << retried.error().message();
  EXPECT_EQ(woken, std::vector<std::int64_t>{clock.ms()});  // a retry is due at once
  repo->on_notification_due({});
  const std::string fresh = retried->find("entry")->find("delivery_id")->as_string();
  EXPECT_NE(fresh, "d");
  EXPECT_EQ(retried->find("entry")->find("failures")->as_u64(), 0u);
  EXPECT_EQ(text(*call(*repo, "notification.retry", again)), text(*retried));
  EXPECT_EQ(refusal(call(*repo, "notification.retry",
                         with_ids("r2", R"("key":"k","delivery_id":")" + fresh + "\""))),
            "notification_not_retryable");
  EXPECT_EQ(text(*call(*repo, "notification.settle",
                       R"({"key":"k","delivery_id":"d","state":"accepted"})")),
            R"({"applied":false,"reason":"superseded_delivery"})");
}

TEST(NotificationMethods, PlatformIdsAreFoundWhetherTextOrNumber) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  {
    RawDb raw(dir.db());
    put_entry(raw, "a", "d1", R"("action":"deliver","state":"dispatching")");
    put_entry(raw, "b", "d2", R"("action":"deliver","state":"dispatching")");
    put_entry(raw, "c", "d3", R"("action":"cancel","state":"dispatching","platform_id":"77")");
  }
  ASSERT_TRUE(call(*repo, "notification.settle",
                   R"({"key":"a","delivery_id":"d1","state":"accepted","platform_id":77})"));
  ASSERT_TRUE(call(*repo, "notification.settle",
                   R"({"key":"b","delivery_id":"d2","state":"accepted","platform_id":")" +
                       std::string(513, 'p') + "\"}"));
  EXPECT_EQ(entry(*repo, "a").find("platform_id")->as_string(), "77");
  EXPECT_EQ(entry(*repo, "b").find("platform_id"), nullptr);
  for (std::string_view id : {R"("77")", "77"}) {
    auto found =
        call(*repo, "notification.by_platform", R"({"platform_id":)" + std::string(id) + "}");
    ASSERT_TRUE(found) << id;
    EXPECT_EQ(found->find("entry")->find("key")->as_string(), "a") << id;  // never the cancel entry
  }
  // A withdrawal that the platform confirmed leaves nothing behind.
  ASSERT_TRUE(
      call(*repo, "notification.settle", R"({"key":"c","delivery_id":"d3","state":"accepted"})"));
  EXPECT_TRUE(entry(*repo, "c").is_null());
}

// The runtime document of a session with an unread permission request.
void raise_attention(const TempDir& dir, const Session& s, std::uint64_t sequence,
                     const std::string& authority) {
  RawDb raw(dir.db());
  const std::string attention = R"({"turnToken":{"launchID":")" + s.launch_id + R"(","sequence":)" +
                                std::to_string(sequence) +
                                R"(,"providerTurnID":null},"reason":{"type":"permission"},)" +
                                R"("authority":")" + authority + R"(","eventID":"e)" +
                                std::to_string(sequence) + R"(","occurredAt":1})";
  raw.exec("UPDATE business_runtime SET document=json_set(document,'$.attention',json('" +
           attention + "')) WHERE session_id='" + s.session_id + "'");
}

TEST(NotificationOutbox, SessionChangesDeliverAndWithdraw) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session s = launched(*repo, agent_request("r1"));
  raise_attention(dir, s, 1, "providerCandidate");
  // Any mutation that re-projects the session delivers for the new attention.
  ASSERT_TRUE(call(*repo, "session.organize",
                   with_ids("o1", R"("session_id":")" + s.session_id + R"(","pinned":true)")));
  RawDb raw(dir.db());
  EXPECT_EQ(raw.integer("SELECT count(*) FROM notification_outbox"),
            0);  // no change of attention seen

  // A read mark clears nothing here; acknowledging clears the attention and
  // the stored request is withdrawn.
  const std::string key = s.session_id + ":" + s.launch_id + ":1";
  raw.exec(R"(INSERT INTO notification_outbox VALUES(')" + key + R"(','d0','{"key":")" + key +
           R"(","delivery_id":"d0","action":"deliver","state":"accepted","session_id":")" +
           s.session_id + R"(","platform_id":"p-1"}'))");
  auto ack =
      call(*repo, "attention.ack",
           with_ids("a1", R"("session_id":")" + s.session_id + R"(","launch_id":")" + s.launch_id +
                              R"(","interacted_at_ms":)" + std::to_string(clock.ms())));
  ASSERT_TRUE(ack) << ack.error().message();
  const auto withdrawn = entry(*repo, key);
  EXPECT_EQ(withdrawn.find("action")->as_string(), "cancel");
  EXPECT_EQ(withdrawn.find("state")->as_string(), "pending");
  EXPECT_EQ(withdrawn.find("platform_id")->as_string(), "p-1");
  EXPECT_NE(withdrawn.find("delivery_id")->as_string(), "d0");
}

TEST(NotificationOutbox, RemovedSessionsLeaveOnlyPendingCancels) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session s = archived_session(*repo, "r1", "/work/a");
  {
    RawDb raw(dir.db());
    for (const char* k : {"x1", "x2"}) {
      put_entry(raw, k, "d",
                R"("action":"deliver","state":"accepted","attempts":3,"session_id":")" +
                    s.session_id + "\"");
    }
  }
  ASSERT_TRUE(
      call(*repo, "session.remove", with_ids("rm", R"("session_id":")" + s.session_id + "\"")));
  for (const char* k : {"x1", "x2"}) {
    const auto e = entry(*repo, k);
    EXPECT_EQ(e.find("action")->as_string(), "cancel") << k;
    EXPECT_EQ(e.find("state")->as_string(), "pending") << k;
    EXPECT_EQ(e.find("attempts")->as_u64(), 0u) << k;
    EXPECT_EQ(e.find("due_ms")->as_u64(), static_cast<std::uint64_t>(clock.ms())) << k;
  }
}

}  // namespace
}  // namespace tarv::repository

namespace tarv::repository {
namespace {

using namespace testing;

TEST(NotificationOutbox, ABlockedProgramOwesTheUserANotificationOnce) {
  TempDir dir;
  Clock clock;
  Environment env = agent_environment(clock);
  auto agent = env.agent;
  env.agent = [agent](std::string_view provider) {
    auto traits = agent(provider);
    if (traits) traits->rules.program_reports_turns = traits->rules.program_reports_blocks = true;
    return traits;
  };
  auto repo = open_store(dir, env);
  std::vector<std::int64_t> woken;
  repo->on_notification_due([&](std::int64_t due) { woken.push_back(due); });
  Session s = launched(*repo, agent_request("r1"));
  domain::ProgramReport working;
  working.state = domain::ProgramState::Working;
  ASSERT_TRUE(repo->observe_program(s.launch_id, working, clock.ms()));
  clock.advance(10);
  domain::ProgramReport blocked;
  blocked.state = domain::ProgramState::Blocked;
  blocked.kind = domain::ProgramWait::Auth;
  ASSERT_TRUE(repo->observe_program(s.launch_id, blocked, clock.ms()));

  auto due = call(*repo, "notification.pending",
                  R"({"now_ms":)" + std::to_string(clock.ms() + 4000) + "}");
  ASSERT_TRUE(due);
  const auto& entries = due->find("entries")->as_array();
  ASSERT_EQ(entries.size(), 1u) << text(*due);
  const auto& e = entries[0];
  EXPECT_EQ(e.find("action")->as_string(), "deliver");
  EXPECT_EQ(e.find("kind")->as_string(), "attention");
  EXPECT_EQ(e.find("authority")->as_string(), "localObservation");
  // An authentication wait is shown only after a grace period.
  EXPECT_EQ(e.find("due_ms")->as_u64(), static_cast<std::uint64_t>(clock.ms() + 4000));
  // The driver is told when the entry falls due and finds the time again.
  EXPECT_EQ(woken, std::vector<std::int64_t>{clock.ms() + 4000});
  EXPECT_EQ(repo->next_notification_due(clock.ms()).value(), clock.ms() + 4000);
  EXPECT_EQ(repo->next_notification_due(clock.ms() + 4000).value(), std::nullopt);
  EXPECT_EQ(e.find("target")->find("host_id")->as_string(), repo->host_id());
  EXPECT_EQ(e.find("key")->as_string().rfind(s.session_id + ":" + s.launch_id + ":", 0), 0u);

  // The same report again changes nothing in the outbox.
  const std::string delivery = e.find("delivery_id")->as_string();
  ASSERT_TRUE(repo->observe_program(s.launch_id, blocked, clock.ms() + 1));
  auto again = call(*repo, "notification.get", R"({"key":")" + e.find("key")->as_string() + "\"}");
  EXPECT_EQ(again->find("entry")->find("delivery_id")->as_string(), delivery);
}

}  // namespace
}  // namespace tarv::repository

#include "business_records.hpp"

namespace tarv::repository {
namespace {

TEST(NotificationOutbox, FailureBodiesByClass) {
  const std::pair<std::string, std::string> cases[] = {
      {"quota", "额度已用完或账户受限"},
      {"rate-limited", "已到用量上限：恢复时间未知，稍后在终端里重试"},
      {"auth", "任务失败：认证失败，需要重新登录"},
      {"server", "任务失败：模型服务出错"},
      {"rejected", "任务失败：请求被拒绝（模型或参数无效）"},
      {"output-limit", "任务失败：回复超出长度上限"},
      {"Quota", "任务执行失败"},
      {"", "任务执行失败"},
  };
  for (const auto& [code, body] : cases)
    EXPECT_EQ(detail::business_failure_body(code), body) << code;
}

}  // namespace
}  // namespace tarv::repository
