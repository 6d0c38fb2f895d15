// Session search: every term in one of five case-folded fields, newest
// activity first, limits, and the folder restriction; plus the launcher
// methods that share the catalogue.
#include "business_fixture.hpp"

namespace tarv::repository {
namespace {

using namespace testing;

std::vector<std::string> found_ids(const json::Value& result) {
  std::vector<std::string> out;
  for (const auto& s : result.find("sessions")->as_array())
    out.push_back(s.find("session_id")->as_string());
  return out;
}

class SessionSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = open_store(dir_);
    RawDb raw(dir_.db());
    auto add = [&](std::string id, std::string cwd, std::string title, std::int64_t at,
                   bool archived = false) {
      Session s = cold_session(std::move(id), std::move(cwd), at);
      s.title = std::move(title);
      s.details.archived = archived;
      if (archived) s.details.archived_at_ms = at;
      insert_session(raw, s);
    };
    add("s1", "/work/Ärger", "Fix the Login Bug", 100);
    add("s2", "/work/app", "login page", 300);
    add("s3", "/work/app", "ÉCOLE rewrite bug", 200);
    add("s4", "/work/app-wt", "bug in worktree", 400);
    add("s5", "/work/app", "bug fixed long ago", 500, true);
    raw.exec("INSERT INTO workspaces VALUES('/work/app','/work/app','Straße Projekt',0)");
  }
  json::Value search(const std::string& params) {
    auto r = call(*repo_, "session.search", params);
    EXPECT_TRUE(r) << params << ": " << (r ? "" : r.error().message());
    return r ? *r : json::Value();
  }
  TempDir dir_;
  std::shared_ptr<Repository> repo_;
};

TEST_F(SessionSearch, TermsFieldsAndOrder) {
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"   ", {}},
      {"BUG login", {"s1"}},
      {"login", {"s2", "s1"}},
      {"bug", {"s4", "s3", "s1"}},
      {"école", {"s3"}},                       // Unicode case folding of the title
      {"ärger", {"s1"}},                       // and of the folder path
      {"STRASSE", {"s2", "s3"}},               // the workspace title, folded
      {"terminal", {"s4", "s2", "s3", "s1"}},  // the launcher id
  };
  for (const auto& c : cases) {
    auto r = search(R"({"query":")" + c.query + "\"}");
    EXPECT_EQ(found_ids(r), c.ids) << c.query;
    EXPECT_EQ(r.find("total_matches")->as_u64(), c.ids.size()) << c.query;
    EXPECT_EQ(r.find("revision")->as_u64(), *repo_->revision()) << c.query;
  }
  EXPECT_EQ(found_ids(search(R"({"query":"bug","cwd":"/work/app-wt"})")),
            std::vector<std::string>{"s4"});
}

TEST_F(SessionSearch, Limits) {
  {
    RawDb raw(dir_.db());
    for (int i = 0; i < 70; ++i)
      insert_session(raw, cold_session("many-" + std::to_string(i), "/work/many", 1000 + i));
  }
  struct Case {
    std::string limit;
    std::size_t returned;
  };
  for (const auto& c : std::vector<Case>{{"", 25}, {R"(,"limit":0)", 1}, {R"(,"limit":500)", 64}}) {
    auto r = search(R"({"query":"many")" + c.limit + "}");
    EXPECT_EQ(r.find("sessions")->as_array().size(), c.returned) << c.limit;
    EXPECT_EQ(r.find("total_matches")->as_u64(), 70u) << c.limit;
  }
}

TEST(LauncherMethods, UserLaunchersAndBuiltInChoices) {
  TempDir dir;
  Clock clock;
  Environment env = agent_environment(clock);
  env.launcher_executable =
      [](const protocol::LauncherDefinition& l) -> std::optional<std::string> {
    if (l.command == "/missing") return std::nullopt;
    return l.cli_path ? *l.cli_path : l.command;
  };
  auto repo = open_store(dir, env);
  auto made =
      call(*repo, "launcher.upsert",
           with_ids("u1", R"("id":"mine","executable":"/missing","title":5,"visible":false)"));
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->find("launcher")->find("title")->as_string(), "mine");
  // Re-upserting without "visible" keeps it hidden.
  auto again = call(*repo, "launcher.upsert",
                    with_ids("u2", R"("id":"mine","command":"/missing","args":["-x"])"));
  EXPECT_FALSE(again->find("launcher")->find("visible")->as_bool());

  ASSERT_TRUE(
      call(*repo, "launcher.visibility", with_ids("v1", R"("id":"claude","visible":false)")));
  ASSERT_TRUE(call(*repo, "launcher.cli_path",
                   with_ids("c1", R"("launcher_id":"claude","cli_path":"/opt/claude")")));
  auto list = call(*repo, "launcher.list", "{}");
  ASSERT_TRUE(list);
  const auto& all = list->find("launchers")->as_array();
  ASSERT_EQ(all.size(), 4u);  // shell, two agents, then the user launcher
  EXPECT_EQ(all[1].find("id")->as_string(), "claude");
  EXPECT_FALSE(all[1].find("visible")->as_bool());
  EXPECT_EQ(all[1].find("title")->as_string(), "claude");
  EXPECT_EQ(all[1].find("executable")->as_string(), "/opt/claude");
  EXPECT_EQ(all[3].find("id")->as_string(), "mine");
  EXPECT_FALSE(all[3].find("installed")->as_bool());
  EXPECT_TRUE(all[3].find("executable") == nullptr || all[3].find("executable")->is_null());

  ASSERT_TRUE(call(*repo, "launcher.cli_path", with_ids("c2", R"("id":"claude","cli_path":null)")));
  EXPECT_FALSE(repo->launcher("claude")->cli_path.has_value());

  // A launcher a session names stays.
  OpenRequest r = open_request("s1");
  r.open.launcher_id = "mine";
  r.params = json::to_value(r.open);
  launched(*repo, r);
  EXPECT_EQ(refusal(call(*repo, "launcher.remove", with_ids("rm1", R"("id":"mine")"))),
            "launcher_is_referenced");

  const std::string big(8300, 'a');
  EXPECT_EQ(refusal(call(*repo, "launcher.upsert",
                         with_ids("big", R"("id":"big","command":"/)" + big + "\""))),
            "launcher_budget");
  ASSERT_TRUE(
      call(*repo, "launcher.upsert", with_ids("u3", R"("id":"gone","command":"/bin/true")")));
  auto removed = call(*repo, "launcher.remove", with_ids("rm2", R"("id":"gone")"));
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->find("removed")->as_bool());
  EXPECT_EQ(refusal(repo->launcher("gone")), "unknown_launcher");
}

}  // namespace
}  // namespace tarv::repository

namespace tarv::repository {
namespace {

using namespace testing;

TEST(MetadataTargets, LiveVerifiedAgentsThatReportMetadata) {
  TempDir dir;
  Clock clock;
  Environment env = agent_environment(clock);
  auto agent = env.agent;
  env.agent = [agent](std::string_view provider) {
    auto traits = agent(provider);
    if (traits) traits->reports_metadata = provider == "codex";
    return traits;
  };
  auto repo = open_store(dir, env);
  Session codex = launched(*repo, agent_request("r1", "codex"));
  Session claude = launched(*repo, agent_request("r2", "claude"));
  EXPECT_TRUE(repo->metadata_targets()->empty());  // not verified yet
  {
    RawDb raw(dir.db());
    for (const Session* s : {&codex, &claude}) {
      raw.exec(
          "UPDATE sessions SET document=json_set(document,'$.details.verified',json('true'),"
          "'$.details.provider_session_id','p-" +
          s->session_id + "') WHERE session_id='" + s->session_id + "'");
    }
    raw.exec("INSERT INTO metadata_requests VALUES('" + codex.session_id + "',3)");
  }
  auto targets = repo->metadata_targets();
  ASSERT_TRUE(targets) << targets.error().message();
  ASSERT_EQ(targets->size(), 1u);
  EXPECT_EQ(targets->at(0).session_id, codex.session_id);
  EXPECT_EQ(targets->at(0).trigger, 3);
  EXPECT_EQ(targets->at(0).provider_session_id, "p-" + codex.session_id);
  {
    RawDb raw(dir.db());
    raw.exec("UPDATE metadata_requests SET trigger=-1");
  }
  EXPECT_EQ(refusal(repo->metadata_targets()), "invalid_metadata_trigger");
}

TEST(MetadataTargets, VersionMovesOnWithTheStoreAndWithTitleRequests) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  auto first = repo->metadata_version();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*repo->metadata_version(), *first);  // nothing changed
  const Session codex = launched(*repo, agent_request("r1", "codex"));
  auto launched_version = repo->metadata_version();
  ASSERT_TRUE(launched_version);
  EXPECT_NE(*launched_version, *first);
  {
    // A title request changes no revision of its own.
    RawDb raw(dir.db());
    raw.exec("INSERT INTO metadata_requests VALUES('" + codex.session_id + "',1)");
  }
  auto requested = repo->metadata_version();
  ASSERT_TRUE(requested);
  EXPECT_EQ(requested->first, launched_version->first);
  EXPECT_NE(*requested, *launched_version);
}

}  // namespace
}  // namespace tarv::repository
