/*
 * Checks how sessions are sorted into the board's buckets, and the counts, chips, wall and card
 * lines that come from the same projection. Most cases build sessions with the shared helpers,
 * fill a TriageInputs that only views them, and compare ids in order. The cache case compares a
 * kept projection with a fresh one after moving one input at a time. The last case checks the tone
 * of notices and the spinner's frames. Session vectors must outlive the inputs and projections,
 * which hold spans and pointers into them.
 */
#include "sidebar/triage.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "sessions.hpp"
#include "sidebar/status_vocabulary.hpp"

namespace tarv::app::activity {
namespace {

using app::testing::finished;
using app::testing::session;
using app::testing::working;

// Keeps the row order, so comparing the result checks the sorting as well as the membership.
std::vector<std::string> ids(const std::vector<const Session*>& rows) {
  std::vector<std::string> out;
  for (const auto* s : rows) out.push_back(s->session_id);
  return out;
}

TEST(Triage, EmptyListGivesAnEmptyBoard) {
  auto p = project_triage({});
  EXPECT_TRUE(p.attention.empty() && p.working.empty() && p.unread.empty() && p.read.empty() &&
              p.idle.empty() && p.projects.empty() && p.wall.empty());
  EXPECT_EQ(p.active_count, 0u);
  EXPECT_FALSE(p.has_frozen);
}

TEST(Triage, BucketsCountsAndFrozenEntries) {
  std::vector<Session> s{working("w", "/a", 5), finished("u", "/a", true, 4),
                         finished("r", "/b", false, 3), session("i", "/b", 2)};
  auto plain = session("t", "/c", 1);
  plain.details.provider_id.reset();
  s.push_back(plain);
  // Frozen entries are launch ids, not session ids: "l-r" is the launch of session "r".
  std::set<std::string> frozen{"l-r"};
  TriageInputs in;
  in.sessions = s;
  in.synced = true;
  auto p = project_triage(in);
  EXPECT_EQ(ids(p.working), std::vector<std::string>{"w"});
  EXPECT_EQ(ids(p.unread), std::vector<std::string>{"u"});
  EXPECT_EQ(ids(p.read), std::vector<std::string>{"r"});
  EXPECT_EQ(ids(p.idle), (std::vector<std::string>{"i", "t"}));
  // The three are w, u and r: a read result still counts as active, while the idle i and t do not.
  EXPECT_EQ(p.active_count, 3u);
  // The wall takes working sessions before unread ones and leaves out r, which is already read.
  EXPECT_EQ(p.wall, (std::vector<std::string>{"l-w", "l-u"}));
  in.frozen = &frozen;
  auto f = project_triage(in);
  // Freezing moves r from the read list to the unread list, behind u because its activity is older
  // (3 against 4). It is still not unread in itself, so unread_count stays 1 and urgent names only
  // u.
  EXPECT_EQ(ids(f.unread), (std::vector<std::string>{"u", "r"}));
  EXPECT_EQ(f.unread_count, 1u);
  EXPECT_TRUE(f.has_frozen);
  EXPECT_EQ(f.urgent, std::vector<std::string>{"l-u"});
  // Chips: folders by byte order when no group names them.
  ASSERT_EQ(f.projects.size(), 3u);
  EXPECT_EQ(f.projects[0].path, "/a");
  EXPECT_EQ(f.projects[0].count, 2u);
}

TEST(Triage, QueryAndProjectFilter) {
  std::vector<Session> s{working("one", "/a", 2), working("two", "/b", 1)};
  s[1].title = "Keymap Fix";
  TriageInputs in;
  in.sessions = s;
  in.synced = true;
  // The spaces are trimmed and the case is folded, so this finds "Keymap Fix".
  in.query = "  KEYMAP ";
  EXPECT_EQ(ids(project_triage(in).working), std::vector<std::string>{"two"});
  EXPECT_EQ(project_triage(in).working_count, 2u);  // pills ignore the query
  in.query = "   ";
  in.project = "/a";
  EXPECT_EQ(ids(project_triage(in).working), std::vector<std::string>{"one"});
  // A project that no chip or session knows is dropped as a filter, so both rows stay instead of
  // an empty board.
  in.project = "/nowhere";
  EXPECT_EQ(project_triage(in).working.size(), 2u);
}

TEST(Triage, ReadListKeepsTheFortyMostRecent) {
  std::vector<Session> s;
  // Activity runs from 100 to 144, so session "44" comes first and the five oldest, "0" to "4",
  // are cut. The active count is taken before the cut and stays 45.
  for (int i = 0; i < 45; ++i) s.push_back(finished(std::to_string(i), "/a", false, 100 + i));
  TriageInputs in;
  in.sessions = s;
  in.synced = true;
  auto p = project_triage(in);
  ASSERT_EQ(p.read.size(), 40u);
  EXPECT_EQ(p.read.front()->session_id, "44");
  EXPECT_EQ(p.active_count, 45u);
}

TEST(Triage, CardContextOfIdleSessions) {
  auto exited = session("x", "/a");
  exited.phase = domain::LaunchPhase::Exited;
  EXPECT_EQ(card_context(exited, TriageBucket::Idle, true, 1)->text, "进程已退出");
  // The end record must name this session's own launch, "l-x", to turn the plain exit line into
  // the interrupted one.
  exited.details.physical_end =
      domain::PhysicalEnd{"l-x", domain::PhysicalEndReason::HostReboot, 1};
  EXPECT_EQ(card_context(exited, TriageBucket::Idle, true, 1)->text, "运行被中断 · 点击可恢复");
  // The stopped line comes before the plain terminal line, so both kinds of session show the same
  // text.
  for (bool agent : {true, false}) {
    auto stopped = session("s", "/a");
    stopped.phase = domain::LaunchPhase::Stopped;
    stopped.exit_code = 0;
    if (!agent) stopped.details.provider_id.reset();
    auto context = card_context(stopped, TriageBucket::Idle, true, 1);
    ASSERT_TRUE(context) << agent;
    EXPECT_EQ(context->text, "已停止") << agent;
    EXPECT_FALSE(context->badge) << agent;
  }
  auto plain = session("p", "/a");
  plain.details.provider_id.reset();
  EXPECT_EQ(card_context(plain, TriageBucket::Idle, true, 1)->text, "普通终端");
}

// The board keeps its projection between frames: each input it reads,
// moved alone, gives the projection of the new inputs, and inputs without
// a change count are worked out every time.
TEST(Triage, TheCacheKeepsTheProjectionOnlyWhileItsInputsStay) {
  struct Case {
    const char* name;
    std::function<void(std::vector<Session>&, TriageInputs&, std::set<std::string>&)> move;
  };
  const std::vector<Case> cases{
      {"the list changed in place",
       [](auto& s, auto& in, auto&) {
         // The vector keeps its address and size, so only the raised change count tells the cache
         // that a row differs.
         s[1].agent_state = domain::AgentState::Running;
         in.changes = *in.changes + 1;
       }},
      {"a query", [](auto&, auto& in, auto&) { in.query = "title u"; }},
      {"a project", [](auto&, auto& in, auto&) { in.project = "/b"; }},
      {"a frozen entry", [](auto&, auto&, auto& frozen) { frozen.insert("l-r"); }},
      {"not synced", [](auto&, auto& in, auto&) { in.synced = false; }},
      {"no change count",
       [](auto& s, auto& in, auto&) {
         s[1].agent_state = domain::AgentState::Running;
         in.changes.reset();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Session> s{working("w", "/a", 5), finished("u", "/a", true, 4),
                           finished("r", "/b", false, 3), session("i", "/b", 2)};
    std::set<std::string> frozen;
    TriageInputs in;
    in.sessions = s;
    in.synced = true;
    in.frozen = &frozen;
    in.changes = 1;
    TriageCache cache;
    // This call fills the cache. The ids are copied out because the returned reference is to the
    // cache's own projection, which a later call may overwrite.
    const auto first = ids(cache.of(in).unread);
    EXPECT_EQ(ids(cache.of(in).unread), first);
    c.move(s, in, frozen);
    const auto& kept = cache.of(in);
    // Worked out without the cache, this is the standard that the kept projection must equal.
    const auto fresh = project_triage(in);
    EXPECT_EQ(ids(kept.attention), ids(fresh.attention));
    EXPECT_EQ(ids(kept.working), ids(fresh.working));
    EXPECT_EQ(ids(kept.unread), ids(fresh.unread));
    EXPECT_EQ(ids(kept.read), ids(fresh.read));
    EXPECT_EQ(ids(kept.idle), ids(fresh.idle));
    EXPECT_EQ(kept.projects, fresh.projects);
    EXPECT_EQ(kept.unread_count, fresh.unread_count);
  }
}

TEST(StatusVocabulary, NoticeTones) {
  using status::NoticeTone;
  // The closing "…" decides first: 启动失败… is progress although it names a failure. Three ASCII dots
  // do not count as that mark, so 完成... is a success.
  struct {
    std::string text;
    NoticeTone tone;
  } cases[] = {
      {"", NoticeTone::Success},
      {"正在启动…", NoticeTone::Progress},
      {"启动失败…", NoticeTone::Progress},
      {"请先选择项目", NoticeTone::Warning},
      {"已重启 Agent，不会重发旧输入", NoticeTone::Success},
      {"已重启，但没有重新连接", NoticeTone::Warning},
      {"完成...", NoticeTone::Success},
      {"会话已经不在运行", NoticeTone::Success},
  };
  for (const auto& c : cases) EXPECT_EQ(status::notice(c.text), c.tone) << c.text;
  // A negative time gives frame 0 rather than a negative index; 125 is already on frame 1, and by
  // 1124 the frames have wrapped round to 0.
  EXPECT_EQ(status::spinner_frame(-5), 0);
  EXPECT_EQ(status::spinner_frame(1124), 0);
  EXPECT_EQ(status::spinner_frame(125), 1);
}

}  // namespace
}  // namespace tarv::app::activity
