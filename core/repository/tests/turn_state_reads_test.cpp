// The turn states read a few rows at a time: the turn-snapshot worker reads
// them on every change, and an operation that comes meanwhile answers
// without waiting for the whole list.
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <utility>

#include "business_fixture.hpp"

namespace tarv::repository {
namespace {

using namespace testing;

std::set<std::string> launches(const std::vector<TurnState>& states) {
  std::set<std::string> out;
  for (const auto& s : states) EXPECT_TRUE(out.insert(s.launch_id).second) << s.launch_id;
  return out;
}

// `count` ended sessions in a few folders, every fifth archived.
std::set<std::string> seed(const TempDir& dir, int count) {
  std::set<std::string> listed;
  RawDb raw(dir.db());
  raw.exec("BEGIN");
  for (int i = 0; i < count; ++i) {
    Session s = cold_session("s" + std::to_string(i), "/work/p" + std::to_string(i % 7), i + 1);
    s.details.archived = i % 5 == 0;
    insert_session(raw, s);
    if (!s.details.archived) listed.insert(s.launch_id);
  }
  raw.exec("COMMIT");
  return listed;
}

TEST(TurnStateReads, EveryUnarchivedSessionIsReadOnceWhateverTheReadSize) {
  TempDir dir;
  auto repo = open_store(dir);
  const auto listed = seed(dir, 1003);
  for (const std::size_t rows : {1u, 7u, 256u, 801u, 802u, 5000u}) {
    SCOPED_TRACE(rows);
    auto states = repo->unarchived_turn_states({.rows = rows, .between = {}});
    ASSERT_TRUE(states) << states.error().message();
    EXPECT_EQ(launches(*states), listed);
  }
}

TEST(TurnStateReads, ASessionOpenedWhileTheyAreReadIsRead) {
  TempDir dir;
  auto repo = open_store(dir);
  auto listed = seed(dir, 40);
  bool opened = false;
  const auto open_one = [&] {
    if (std::exchange(opened, true)) return;
    listed.insert(launched(*repo, open_request("r1")).launch_id);
  };
  auto states = repo->unarchived_turn_states({.rows = 8, .between = open_one});
  ASSERT_TRUE(states) << states.error().message();
  EXPECT_EQ(launches(*states), listed);
}

TEST(TurnStateReads, ARenameAnswersWhileTheTurnStatesAreRead) {
  TempDir dir;
  auto repo = open_store(dir);
  const Session s = launched(*repo, open_request("r1"));
  auto listed = seed(dir, 2000);
  listed.insert(s.launch_id);

  // The reader is held after its first few rows until the rename answered.
  std::promise<void> inside, go_on;
  auto held = go_on.get_future().share();
  bool first = true;
  const auto hold_once = [&] {
    if (!std::exchange(first, false)) return;
    inside.set_value();
    held.wait();
  };
  auto reading = std::async(std::launch::async, [&] {
    return repo->unarchived_turn_states({.rows = 64, .between = hold_once});
  });
  inside.get_future().wait();
  auto renaming = std::async(std::launch::async, [&] {
    return call(*repo, "session.rename",
                with_ids("rn", R"("session_id":")" + s.session_id + R"(","title":"重命名")"));
  });
  // Bounded only so that a rename stuck behind the reader fails the test
  // instead of hanging it.
  const bool answered = renaming.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  go_on.set_value();
  EXPECT_TRUE(answered) << "the rename waited for the whole reading";
  auto renamed = renaming.get();
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ(renamed->find("session")->find("title")->as_string(), "重命名");
  auto states = reading.get();
  ASSERT_TRUE(states) << states.error().message();
  EXPECT_EQ(launches(*states), listed);
}

}  // namespace
}  // namespace tarv::repository
