/*
 * Checks which lines make up the session list of one project, in what order, and how tall, how
 * urgent and how labelled they are. The main table feeds sessions, worktrees, view state and the
 * service's facts to session_lines, then turns the result into short words compared as one list,
 * so a wrong, extra or misplaced line fails the same comparison. Small builders vary one trait of
 * a session at a time. The other tests call the height, tone and header text functions directly.
 */
#include "sidebar/session_list.hpp"

#include <gtest/gtest.h>

#include <map>

#include "sessions.hpp"

namespace tarv::app::sidebar {
namespace {

using app::testing::session;
using Texts = std::vector<std::string>;

// One word per line: "row:<id>", "divider", "blocks", "more:<label>",
// "empty", "purpose", "header:<purpose>[:collapsed][:<tone>]"; rows under a
// worktree header are marked ">", folded rows "~".
std::string word(const Line& l) {
  switch (l.kind) {
    case LineKind::PurposeInput: return "purpose";
    case LineKind::Row:
      // The marks have a fixed order, worktree before folded: the folded w3 under a worktree
      // header becomes ">~row:w3".
      return std::string(l.in_worktree ? ">" : "") + (l.folded ? "~" : "") +
             "row:" + l.session->session_id;
    case LineKind::Divider: return l.in_worktree ? ">divider" : "divider";
    case LineKind::BlockDivider: return "blocks";
    case LineKind::More: return std::string(l.in_worktree ? ">" : "") + "more:" + l.label;
    case LineKind::EmptyProject: return "empty";
    case LineKind::WorktreeHeader: {
      std::string out = "header:" + l.worktree->purpose;
      if (l.collapsed) out += ":collapsed";
      // At most one tone suffix is added, after the collapsed mark, as in
      // "header:修登录:collapsed:done". A line with none of these three tones gets no suffix.
      if (l.tone == protocol::Tone::Attention) out += ":attention";
      if (l.tone == protocol::Tone::Done) out += ":done";
      if (l.tone == protocol::Tone::Working) out += ":working";
      return out;
    }
  }
  // Reached only with a value outside the kinds above. The switch has no default, so a compiler
  // that checks enum coverage can point out a new kind that has no word yet.
  return "?";
}

// Keeps the order of the lines, because the tests compare positions as well as content.
Texts words(const std::vector<Line>& lines) {
  Texts out;
  for (const auto& l : lines) out.push_back(word(l));
  return out;
}

protocol::Session pinned(std::string id, std::string cwd, std::int64_t started) {
  auto s = session(std::move(id), std::move(cwd), started);
  s.details.pinned = true;
  return s;
}

protocol::Session stashed(std::string id, std::string cwd, std::int64_t started) {
  auto s = session(std::move(id), std::move(cwd), started);
  // The second value, the time of a reminder, stays unset, so the folding in these cases does not
  // hang on the clock.
  s.details.stashed = domain::Stash{1, std::nullopt};
  return s;
}

// A finished turn the user has not read yet. This is what keeps a row visible under a collapsed
// header and gives that header the Done tone.
protocol::Session waiting(std::string id, std::string cwd, std::int64_t started) {
  return app::testing::finished(std::move(id), std::move(cwd), true, started);
}

// One situation and the words it must draw. The defaults let a case name only what it changes, but
// designated initializers must follow the declaration order, so a new field goes where the cases
// can still list it in sequence.
struct Case {
  const char* name = "";
  std::vector<protocol::Session> sessions = {};
  std::vector<protocol::Worktree> worktrees = {};
  std::set<std::string> collapsed = {}, expanded = {}, unfolded = {};
  std::map<std::string, std::uint64_t> counts = {};    // the service's per folder
  std::map<std::string, std::uint64_t> unloaded = {};  // still on the service
  std::set<std::string> loading = {};
  std::optional<std::string> purpose_for = {};
  Texts lines = {};
};

protocol::Worktree worktree(std::string path, std::string purpose, bool missing = false) {
  protocol::Worktree w;
  w.path = std::move(path);
  // Matches the id of the single project in LinesAsDrawn, which ties the worktree's block to that
  // project's list.
  w.workspace_id = "/p";
  w.branch = "b";
  w.purpose = std::move(purpose);
  w.missing = missing;
  return w;
}

std::vector<protocol::Session> plain(int n, const std::string& cwd = "/p") {
  std::vector<protocol::Session> out;
  // Start times fall as the number rises, 99 for s1 and 93 for s7, so newest first gives s1, s2,
  // s3 and the expected lists can be read in counting order.
  for (int i = 1; i <= n; ++i) out.push_back(session("s" + std::to_string(i), cwd, 100 - i));
  return out;
}

// The layout is left at its default, under which both the project and a worktree show five rows
// before the rest is offered. With seven sessions that hides two, and four older ones still on the
// service raise the offer to 6.
TEST(SidebarSessionList, LinesAsDrawn) {
  auto seven = plain(7);
  auto mixed = plain(3);
  // Both pinned sessions started at 50 and 40, long before s1 at 99, so only the pin can explain
  // their place at the top.
  mixed.insert(mixed.begin(), {pinned("a", "/p", 50), pinned("b", "/p", 40)});
  auto folded = plain(2);
  folded.push_back(stashed("f1", "/p", 10));
  folded.push_back(stashed("f2", "/p", 9));
  auto in_tree = plain(1);
  // The three rows share the folder "/wt" but differ in kind: w1 is ordinary, w2 waits for the
  // user, w3 is folded away. One set therefore serves the open, collapsed and unfolded cases.
  in_tree.push_back(session("w1", "/wt", 80));
  in_tree.push_back(waiting("w2", "/wt", 79));
  in_tree.push_back(stashed("w3", "/wt", 78));
  auto tree_pins = plain(1);
  tree_pins.push_back(pinned("wp", "/wt", 70));
  tree_pins.push_back(session("wu", "/wt", 69));
  const Case cases[] = {
      {.name = "seven under a cap of five: five rows and the rest offered",
       .sessions = seven,
       .lines = {"row:s1", "row:s2", "row:s3", "row:s4", "row:s5", "more:展开其余 2 个"}},
      {.name = "the offer counts the service's older sessions too",
       .sessions = seven,
       .unloaded = {{"/p", 4}},
       .lines = {"row:s1", "row:s2", "row:s3", "row:s4", "row:s5", "more:展开其余 6 个"}},
      {.name = "lifted with three still on the service: load them, then fold again",
       .sessions = seven,
       .expanded = {"/p"},
       .unloaded = {{"/p", 3}},
       .lines = {"row:s1", "row:s2", "row:s3", "row:s4", "row:s5", "row:s6", "row:s7",
                 "more:加载更早的 3 个", "more:收起其余会话"}},
      {.name = "while that page loads",
       .sessions = seven,
       .expanded = {"/p"},
       .unloaded = {{"/p", 3}},
       .loading = {"/p"},
       .lines = {"row:s1", "row:s2", "row:s3", "row:s4", "row:s5", "row:s6", "row:s7",
                 "more:正在加载更早会话…", "more:收起其余会话"}},
      {.name = "nothing hidden but older ones on the service: load them directly",
       .sessions = plain(2),
       .unloaded = {{"/p", 5}},
       .lines = {"row:s1", "row:s2", "more:加载更早的 5 个"}},
      {.name = "two pinned and three unpinned: one divider between them",
       .sessions = mixed,
       .lines = {"row:a", "row:b", "divider", "row:s1", "row:s2", "row:s3"}},
      {.name = "only pinned rows: no divider",
       .sessions = {pinned("a", "/p", 50), pinned("b", "/p", 40)},
       .lines = {"row:a", "row:b"}},
      {.name = "folded rows stay behind their toggle",
       .sessions = folded,
       .lines = {"row:s1", "row:s2", "more:已收起 2 个"}},
      {.name = "unfolded, the toggle hides them again and they follow it",
       .sessions = folded,
       .unfolded = {"/p"},
       .lines = {"row:s1", "row:s2", "more:隐藏已收起的 2 个", "~row:f1", "~row:f2"}},
      {.name = "no session at all: the empty row", .sessions = {}, .lines = {"empty"}},
      {.name = "all on the service: no empty row but the load-earlier one",
       .sessions = {},
       .counts = {{"/p", 4}},
       .unloaded = {{"/p", 4}},
       .lines = {"more:加载更早的 4 个"}},
      {.name = "the purpose input sits above the rows",
       .sessions = plain(1),
       .purpose_for = "/p",
       .lines = {"purpose", "row:s1"}},
      {.name = "a worktree block: divider, header, its rows indented",
       .sessions = in_tree,
       .worktrees = {worktree("/wt", "修登录")},
       .lines = {"row:s1", "blocks", "header:修登录", ">row:w1", ">row:w2"}},
      {.name = "collapsed: only what waits for the user, and the header's dot",
       .sessions = in_tree,
       .worktrees = {worktree("/wt", "修登录")},
       .collapsed = {"/wt"},
       .lines = {"row:s1", "blocks", "header:修登录:collapsed:done", ">row:w2"}},
      {.name = "a worktree's folded rows only while its path is unfolded, without a toggle",
       .sessions = in_tree,
       .worktrees = {worktree("/wt", "修登录")},
       .unfolded = {"/wt"},
       .lines = {"row:s1", "blocks", "header:修登录", ">row:w1", ">row:w2", ">~row:w3"}},
      {.name = "a worktree's pinned and unpinned rows have their own divider",
       .sessions = tree_pins,
       .worktrees = {worktree("/wt", "修登录")},
       .lines = {"row:s1", "blocks", "header:修登录", ">row:wp", ">divider", ">row:wu"}},
      {.name = "a worktree capped at five, with its own offer",
       .sessions =
           [] {
             // Both calls to plain produce s1 and l-s1, so the worktree's copies are renamed to
             // keep the ids unique in the combined list.
             auto s = plain(1);
             auto more = plain(6, "/wt");
             // The comma joins both assignments into the single loop body: s1 becomes ws1 and l-s1
             // becomes l-s1w.
             for (auto& m : more) m.session_id = "w" + m.session_id, m.launch_id += "w";
             s.insert(s.end(), more.begin(), more.end());
             return s;
           }(),
       .worktrees = {worktree("/wt", "修登录")},
       .lines = {"row:s1", "blocks", "header:修登录", ">row:ws1", ">row:ws2", ">row:ws3",
                 ">row:ws4", ">row:ws5", ">more:展开其余 1 个"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Inputs refers to sequences owned elsewhere, so this vector has to stay alive until
    // session_lines has returned and its lines have been turned into words.
    std::vector<protocol::Workspace> workspaces(1);
    workspaces[0].id = workspaces[0].path = "/p";
    Inputs in;
    in.sessions = c.sessions;
    in.workspaces = workspaces;
    in.worktrees = c.worktrees;
    in.cwd = "/p";
    in.synced = true;
    State st;
    st.collapsed = c.collapsed;
    st.expanded_groups = c.expanded;
    st.unfolded_groups = c.unfolded;
    protocol::FolderSessionCounts counts;
    // Only folders named by the case get a count. In the case with no loaded session, a count of 4
    // goes with 4 unloaded ones and yields the load offer instead of the empty row.
    for (const auto& [folder, n] : c.counts) counts.set(folder, n);
    ListFacts facts;
    facts.counts = &counts;
    // A folder without an entry has nothing left on the service. Both callbacks capture the case
    // by reference, so they are valid only within this iteration.
    facts.unloaded = [&](const std::string& f) {
      auto it = c.unloaded.find(f);
      return it == c.unloaded.end() ? 0 : it->second;
    };
    facts.loading = [&](const std::string& f) { return c.loading.contains(f); };
    facts.purpose_for = c.purpose_for;
    // The lines point at their session and worktree, which is why they are put into words while
    // the inputs still exist.
    EXPECT_EQ(words(session_lines(in, st, facts, std::string("/p"), 1000)), c.lines);
  }
}

TEST(SidebarSessionList, NoProjectNoLines) {
  // Without a chosen project the list has no lines at all, unlike a chosen project without
  // sessions, which shows the "empty" row.
  Inputs in;
  EXPECT_TRUE(session_lines(in, State{}, {}, std::nullopt, 0).empty());
}

// The heights are pinned as exact numbers per kind, so a change to a drawn line has to be matched
// in line_height and here.
TEST(SidebarSessionList, LineHeightsAreTheModelsOfTheReveal) {
  struct Case {
    LineKind kind;
    float height;
  } cases[] = {{LineKind::PurposeInput, 56},  {LineKind::Row, 32},  {LineKind::Divider, 9},
               {LineKind::BlockDivider, 9},   {LineKind::More, 32}, {LineKind::EmptyProject, 32},
               {LineKind::WorktreeHeader, 30}};
  for (const auto& c : cases) {
    Line l;
    // Nothing but the kind is set, so the height must come out without a session or worktree to
    // look at.
    l.kind = c.kind;
    EXPECT_EQ(line_height(l), c.height);
  }
}

// The rows are pointers to the locals below, which must outlive the table. An idle session
// contributes no tone, so a list of only idle rows gives nullopt just as an empty one does.
TEST(SidebarSessionList, MostUrgentTone) {
  const auto idle = session("i", "/p");
  const auto busy = app::testing::working("w", "/p");
  const auto wait = waiting("a", "/p", 1);
  const auto wait2 = waiting("b", "/p", 2);
  struct Case {
    const char* name;
    Rows rows;
    std::optional<protocol::Tone> tone;
  } cases[] = {
      {"empty", {}, std::nullopt},
      {"idle only", {&idle}, std::nullopt},
      {"working", {&idle, &busy}, protocol::Tone::Working},
      {"an unread finished turn wins over working", {&busy, &wait, &idle}, protocol::Tone::Done},
      {"a later one wins a tie", {&wait, &busy, &wait2}, protocol::Tone::Done},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(most_urgent_tone(c.rows, true), c.tone);
  }
}

// The label states the session count even when it is 0 and adds the collapsed note at its end. The
// tooltip names the base branch and puts the path on a second line.
TEST(SidebarSessionList, WorktreeHeaderTexts) {
  auto w = worktree("/r/wt", "修登录");
  w.branch = "wt/0412-login";
  w.base = "main";
  EXPECT_EQ(worktree_label(w, 3, false), "工作副本 修登录，分支 wt/0412-login，3 个会话");
  EXPECT_EQ(worktree_label(w, 0, true), "工作副本 修登录，分支 wt/0412-login，0 个会话，已折叠");
  EXPECT_EQ(worktree_tooltip(w), "分支 wt/0412-login（从 main 开始）\n/r/wt");
}

}  // namespace
}  // namespace tarv::app::sidebar
