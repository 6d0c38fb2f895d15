// The back and forward history of selected runs.
#include "navigation/visits.hpp"

#include <gtest/gtest.h>

namespace tarv::app::visits {
namespace {

using List = std::vector<std::string>;

std::vector<protocol::Session> listed(const List& launches) {
  std::vector<protocol::Session> out;
  for (const auto& l : launches) {
    protocol::Session s;
    s.launch_id = l;
    out.push_back(s);
  }
  return out;
}

// Selects the runs in turn, as the window does.
void select(Visits& v, std::optional<std::string>& current, const List& runs) {
  for (const auto& r : runs) {
    v.visit(current, r);
    current = r;
  }
}

TEST(Visits, BackAndForwardLikeABrowser) {
  Visits v;
  std::optional<std::string> current;
  auto all = listed({"A", "B", "C", "D"});
  select(v, current, {"A", "B", "C"});
  EXPECT_EQ(v.back(), (List{"A", "B"}));
  EXPECT_TRUE(v.forward().empty());
  current = v.step(false, current, all);
  EXPECT_EQ(current, "B");
  EXPECT_EQ(v.back(), (List{"A"}));
  EXPECT_EQ(v.forward(), (List{"C"}));
  current = v.step(true, current, all);
  EXPECT_EQ(current, "C");
  EXPECT_EQ(v.back(), (List{"A", "B"}));
  // Back, then a new selection: the forward list is gone.
  current = v.step(false, current, all);
  select(v, current, {"D"});
  EXPECT_EQ(v.back(), (List{"A", "B"}));
  EXPECT_TRUE(v.forward().empty());
  // The same run again records nothing and keeps forward.
  current = v.step(false, current, all);
  select(v, current, {*current});
  EXPECT_EQ(v.forward(), (List{"D"}));
}

TEST(Visits, RepeatsBoundAndGaps) {
  {
    Visits v;
    std::optional<std::string> current;
    select(v, current, {"A", "B", "A", "B"});
    EXPECT_EQ(v.back(), (List{"A", "B", "A"}));
  }
  {
    Visits v;
    std::optional<std::string> current;
    List runs;
    for (int i = 0; i < 61; ++i) runs.push_back("r" + std::to_string(i));
    select(v, current, runs);
    ASSERT_EQ(v.back().size(), max_back);
    EXPECT_EQ(v.back().front(), "r10");
    EXPECT_EQ(v.back().back(), "r59");
  }
  {
    // Runs that left the list and the current run are skipped and dropped.
    Visits v;
    std::optional<std::string> current;
    select(v, current, {"A", "B", "C", "D"});
    EXPECT_EQ(v.step(false, current, listed({"A", "D"})), "A");
    EXPECT_TRUE(v.back().empty());
    EXPECT_EQ(v.forward(), (List{"D"}));
    EXPECT_EQ(v.step(false, std::string("A"), listed({"A", "D"})), std::nullopt);
  }
  {
    // An empty list empties the chosen side only; no current pushes nothing.
    Visits v;
    std::optional<std::string> current;
    select(v, current, {"A", "B", "C"});
    v.step(false, current, listed({"A", "B", "C"}));  // back: B, forward: C
    EXPECT_EQ(v.step(false, std::nullopt, {}), std::nullopt);
    EXPECT_TRUE(v.back().empty());
    EXPECT_EQ(v.forward(), (List{"C"}));
    EXPECT_EQ(v.step(true, std::nullopt, listed({"C"})), "C");
    EXPECT_TRUE(v.back().empty());
  }
}

}  // namespace
}  // namespace tarv::app::visits
