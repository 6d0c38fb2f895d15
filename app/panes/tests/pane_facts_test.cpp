// The pane area's facts of the sessions follow the few sessions a delta
// put in place or appended, while no frame holds them; otherwise they are
// taken again from the whole list. Either way they are the list's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panes/hosted_window.hpp"
#include "panes/pane_area.hpp"

namespace tarv::app::panes {
namespace {

// The synced list's record of its edits, as the pane area reads it.
struct Recorded {
  struct Placed {
    std::size_t at = 0;
    std::optional<std::string> was;
    std::uint64_t change = 2;
    bool appended = false;
  };
  std::uint64_t from = 0, to = 0;
  std::size_t size_before = 0;
  std::vector<Placed> placed;
};

protocol::Session session(std::string id, std::string cwd) {
  protocol::Session s;
  s.session_id = id;
  s.launch_id = "l-" + id;
  s.cwd = std::move(cwd);
  return s;
}

std::vector<std::string> described(const SessionList& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.launch_id + "@" + f.cwd);
  return out;
}

TEST(PaneFacts, FollowTheSessionsADeltaPlacedWhileNoFrameHoldsThem) {
  struct Case {
    const char* name;
    std::function<void(std::vector<protocol::Session>&)> edit;
    std::vector<Recorded::Placed> placed;
    std::uint64_t from = 1;  // the record spans from it to the next count
    bool held = false;       // a frame still holds the facts of before
    bool followed;
  };
  const std::vector<Case> cases{
      {"moved to another folder", [](auto& l) { l[1].cwd = "/q"; }, {{1, "/p"}}, 1, false, true},
      {"appended",
       [](auto& l) { l.push_back(session("c", "/r")); },
       {{2, {}, 2, true}},
       1,
       false,
       true},
      {"held by a frame", [](auto& l) { l[0].cwd = "/q"; }, {{0, "/p"}}, 1, true, false},
      {"the record starts after them",
       [](auto& l) { l[0].cwd = "/q"; },
       {{0, "/p", 3}},
       2,
       false,
       false},
      {"a place past the list",
       [](auto& l) { l.push_back(session("c", "/r")); },
       {{5, {}, 2, true}},
       1,
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<protocol::Session> list{session("a", "/p"), session("b", "/p")};
    PaneArea area;
    auto before = area.facts(list, 1);
    const SessionList* first = before.get();
    std::shared_ptr<const SessionList> held = c.held ? before : nullptr;
    before.reset();
    c.edit(list);
    const Recorded recorded{c.from, c.from + 1, 2, c.placed};
    const auto after = area.facts(list, c.from + 1, recorded);
    EXPECT_EQ(after.get() == first, c.followed);
    std::vector<std::string> expected;
    for (const auto& s : list) expected.push_back(described({session_facts(s)}).front());
    EXPECT_EQ(described(*after), expected);
    if (held) {
      EXPECT_EQ(described(*held), (std::vector<std::string>{"l-a@/p", "l-b@/p"}));
    }
  }
}

}  // namespace
}  // namespace tarv::app::panes
