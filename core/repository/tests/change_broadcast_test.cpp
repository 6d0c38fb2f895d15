// The change broadcast: order, several receivers, lag, and subscription
// racing with commits.
#include <thread>

#include "store_fixture.hpp"

namespace tarv::repository {
namespace {

using namespace testing;

std::vector<std::uint64_t> revisions(const std::vector<Received>& items) {
  std::vector<std::uint64_t> out;
  for (const auto& item : items) {
    if (const auto* c = std::get_if<Change>(&item)) out.push_back(c->revision);
  }
  return out;
}

TEST(ChangeBroadcast, ReceiversGetTheSameChangesInRevisionOrder) {
  TempDir dir;
  auto repo = open_store(dir);
  auto [snap_a, rx_a] = *repo->subscribe();
  launched(*repo, open_request("r1"));
  auto [snap_b, rx_b] = *repo->subscribe();
  EXPECT_EQ(snap_b.revision, 1u);
  ASSERT_EQ(snap_b.sessions.size(), 1u);
  launched(*repo, open_request("r2"));
  launched(*repo, open_request("r3"));
  EXPECT_EQ(revisions(drain(rx_a)), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(revisions(drain(rx_b)), (std::vector<std::uint64_t>{2, 3}));
}

TEST(ChangeBroadcast, ALaggingReceiverLearnsHowManyItLost) {
  TempDir dir;
  Environment env;
  env.live_session_limit = 1000;
  auto repo = open_store(dir, env);
  auto [snap, rx] = *repo->subscribe();
  for (int i = 0; i < 260; ++i) launched(*repo, open_request("r" + std::to_string(i)));
  auto items = drain(rx);
  ASSERT_EQ(items.size(), change_capacity + 1);
  ASSERT_TRUE(std::holds_alternative<Lagged>(items[0]));
  EXPECT_EQ(std::get<Lagged>(items[0]).missed, 4u);
  EXPECT_EQ(std::get<Change>(items[1]).revision, 5u);
  EXPECT_EQ(std::get<Change>(items.back()).revision, 260u);
}

TEST(ChangeBroadcast, NotifierAndBlockingReceiveWake) {
  TempDir dir;
  auto repo = open_store(dir);
  auto [snap, rx] = *repo->subscribe();
  std::atomic<int> calls{0};
  rx.set_notifier([&] { ++calls; });
  std::thread writer([&] { launched(*repo, open_request("r1")); });
  auto got = rx.receive_for(std::chrono::seconds(5));
  writer.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<Change>(*got).revision, 1u);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(rx.receive_for(std::chrono::milliseconds(10)));
}

TEST(ChangeBroadcast, SubscribingWhileOthersCommitSeesEveryChangeExactlyOnce) {
  TempDir dir;
  Environment env;
  env.live_session_limit = 1000;
  auto repo = open_store(dir, env);
  constexpr int writes = 60;
  std::thread writer([&] {
    for (int i = 0; i < writes; ++i) launched(*repo, open_request("w" + std::to_string(i)));
  });
  std::vector<std::pair<Snapshot, ChangeReceiver>> subs;
  for (int i = 0; i < 20; ++i) {
    subs.push_back(std::move(*repo->subscribe()));
    std::this_thread::yield();
  }
  writer.join();
  for (auto& [snap, rx] : subs) {
    auto got = revisions(drain(rx));
    std::uint64_t expect = snap.revision + 1;
    for (auto r : got) EXPECT_EQ(r, expect++);
    EXPECT_EQ(expect - 1, static_cast<std::uint64_t>(writes));
    EXPECT_EQ(snap.sessions.size(), snap.revision);
  }
}

}  // namespace
}  // namespace tarv::repository
