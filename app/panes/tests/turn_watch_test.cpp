// The turn watch follows the sessions a delta placed instead of reading
// the whole list: whatever the batch, its turn log must be the one a full
// look at the list before and after gives.
#include "panes/turn_watch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/json/json.hpp"

namespace tarv::app::panes {
namespace {

protocol::Session session(std::string id, domain::AgentState state = domain::AgentState::Unknown,
                          std::string cwd = "/p") {
  protocol::Session s;
  s.session_id = id;
  s.launch_id = "l-" + id;
  s.cwd = std::move(cwd);
  s.title = "title " + id;
  s.phase = domain::LaunchPhase::Running;
  s.agent_state = state;
  return s;
}

// Each delta builds on the revision just before it. The list from listed stands at revision 1, so
// a batch has to run 2, 3, 4 without a hole for apply_batch to ask for no resync.
json::Value delta(std::uint64_t rev, std::vector<protocol::Session> up,
                  std::vector<std::string> remove = {}) {
  protocol::SessionDelta d;
  d.revision = rev;
  d.base_revision = rev - 1;
  d.upsert = std::move(up);
  d.remove = std::move(remove);
  return json::to_value(protocol::SessionUpdate(d));
}

constexpr auto idle = domain::AgentState::Unknown;
constexpr auto running = domain::AgentState::Running;
constexpr auto completed = domain::AgentState::Completed;

// a, b, c idle and d working since 10 (seen idle first), with room to
// append without moving the list.
sync::SessionData listed(TurnWatch& watch, const LiveTerminals& live) {
  // The first snapshot only records what each session was, since a launch with no earlier activity
  // files nothing; the second then shows d going from idle to working at 10.
  sync::SessionData data;
  auto snapshot = [&](domain::AgentState d, double at) {
    protocol::Snapshot s;
    s.revision = 1;
    s.sessions = {session("a"), session("b"), session("c"), session("d", d)};
    watch.before(data);
    sync::apply_snapshot(data, std::move(s));
    watch.observe(data, at, live);
  };
  snapshot(idle, 0);
  snapshot(running, 10);
  // Growing a vector can move its buffer, and placed_since rejects a record whose data pointer
  // differs; room for 16 keeps a later append from causing that.
  data.sessions.reserve(16);
  sync::changed(data);
  return data;
}

// Per launch: its turns' keys, whether a prompt waits, and its timing.
std::vector<std::string> described(const TurnWatch& watch) {
  std::vector<std::string> out;
  for (const char* id : {"a", "b", "c", "d", "o", "a2"}) {
    const std::string launch = std::string("l-") + id;
    std::string line = launch + ":";
    for (const auto& t : watch.log().turns(launch)) line += " " + t.key;
    if (watch.log().has_pending(launch)) line += " pending";
    if (auto t = watch.log().timing(launch))
      line += " started " + std::to_string(static_cast<int>(t->started)) +
              (t->ended ? " ended " + std::to_string(static_cast<int>(*t->ended)) : "");
    out.push_back(line);
  }
  return out;
}

TEST(TurnWatch, FollowingDeltasGivesWhatAFullLookGives) {
  struct Case {
    const char* name;
    std::vector<json::Value> batch;
    std::vector<std::string> expected;
    // What followed() must report: true when the batch only replaced sessions in their places,
    // false when one was appended, removed or relaunched, which sends observe to look.
    bool followed;
    // The window changes the list itself before the batch arrives (a page
    // of older sessions merged).
    bool window_edit = false;
  };
  // A session that starts working takes its waiting prompt as the turn's key, so a gives
  // "fix-login started 100". A batch is judged from before its first delta to after its last: a
  // going idle, running, completed leaves its prompt pending, and d going running, completed,
  // running keeps "started 10".
  const std::vector<Case> cases{
      {"a session starts working",
       {delta(2, {session("a", running)})},
       {"l-a: fix-login started 100", "l-b: pending", "l-c:", "l-d: started 10", "l-o:", "l-a2:"},
       true},
      {"a session finishes a turn",
       {delta(2, {session("d", completed)})},
       {"l-a: pending", "l-b: pending", "l-c:", "l-d: started 10 ended 100", "l-o:", "l-a2:"},
       true},
      {"a session moves to another folder",
       {delta(2, {session("b", idle, "/q")})},
       {"l-a: pending", "l-b: pending", "l-c:", "l-d: started 10", "l-o:", "l-a2:"},
       true},
      {"a session is removed",
       {delta(2, {}, {"b"})},
       {"l-a: pending", "l-b:", "l-c:", "l-d: started 10", "l-o:", "l-a2:"},
       false},
      {"several deltas at once",
       {delta(2, {session("a", running)}), delta(3, {session("b", running)}),
        delta(4, {session("a", completed), session("d", completed)})},
       {"l-a: pending", "l-b: add-tests started 100", "l-c:", "l-d: started 10 ended 100",
        "l-o:", "l-a2:"},
       true},
      {"the same session twice, back where it was",
       {delta(2, {session("d", completed)}), delta(3, {session("d", running)})},
       {"l-a: pending", "l-b: pending", "l-c:", "l-d: started 10", "l-o:", "l-a2:"},
       true},
      {"a delta the window's own edit precedes",
       {delta(2, {session("o", running)})},
       {"l-a: pending", "l-b: pending", "l-c:", "l-d: started 10", "l-o: started 100", "l-a2:"},
       true,
       true},
      {"a new session",
       {delta(2, {session("e", running)})},
       {"l-a: pending", "l-b: pending", "l-c:", "l-d: started 10", "l-o:", "l-a2:"},
       false},
      {"a session relaunched",
       {delta(2, {[] {
                // The session keeps its id and row but not its launch, so row 0 no longer matches
                // what was seen. The log drops l-a and files nothing for l-a2, which has no
                // earlier activity to compare with.
                auto s = session("a", running);
                s.launch_id = "l-a2";
                return s;
              }()})},
       {"l-a:", "l-b: pending", "l-c:", "l-d: started 10", "l-o:", "l-a2:"},
       false},
  };
  const LiveTerminals live;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TurnWatch watch;
    auto data = listed(watch, live);
    watch.prompt("l-a", "fix-login", 50);
    watch.prompt("l-b", "add-tests", 50);
    if (c.window_edit) {
      data.sessions.push_back(session("o"));
      sync::changed(data);
    }
    // The full look: the same watch, the same list, no record of placed
    // sessions.
    auto full = watch;
    auto looked = data;
    // A copied vector need not keep the spare capacity of its source, so the room is reserved
    // again.
    looked.sessions.reserve(16);

    // This must run ahead of the batch, since observe compares against what it saved; after a
    // window edit it reads the list again and so takes in o.
    watch.before(data);
    ASSERT_FALSE(sync::apply_batch(data, c.batch).resync);
    watch.observe(data, 100, live);
    EXPECT_EQ(watch.followed(), c.followed);

    full.before(looked);
    ASSERT_FALSE(sync::apply_batch(looked, c.batch).resync);
    // An emptied record no longer describes this list, so placed_since gives none and look reads
    // every row.
    looked.placed = {};
    full.observe(looked, 100, live);
    EXPECT_FALSE(full.followed());

    // The fixed lines catch an error both paths share, which comparing the two watches alone would
    // miss.
    EXPECT_EQ(described(watch), c.expected);
    EXPECT_EQ(described(watch), described(full));
  }
}

}  // namespace
}  // namespace tarv::app::panes
