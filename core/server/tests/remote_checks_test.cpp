// What a paired phone may call: the allow-list with and without the control
// permission, and the restricted forms of "files.list" and "session.open",
// checked against a real store with one workspace.
#include <gtest/gtest.h>

#include "../../repository/tests/store_fixture.hpp"
#include "phone_link/remote_checks.hpp"

namespace tarv::server {
namespace {

using repository::testing::open_store;
using repository::testing::parse;
using repository::testing::TempDir;

// refuses() is true when the caller may not use the method. A default Caller is the local desktop
// and is refused nothing in this table. The last member of a phone Caller is its control
// permission, which opens five more of the listed methods.
TEST(RemoteAllowList, PhonesCallReadsAlwaysAndChangesOnlyWithControl) {
  const Caller local;
  const Caller observer{Caller::Kind::phone, "d1", false};
  const Caller controller{Caller::Kind::phone, "d1", true};
  struct Row {
    const char* method;
    bool observer_refused;
    bool controller_refused;
  };
  // Names are compared exactly: the last two rows differ from "session.list" only by a capital
  // letter and a trailing space, and even the phone with control is refused.
  const Row rows[] = {
      {"hello", false, false},
      {"session.list", false, false},
      {"session.read", false, false},
      {"files.list", false, false},
      {"remote.push.test", false, false},
      {"session.open", true, false},
      {"session.stop", true, false},
      {"session.restore", true, false},
      {"remote.tunnel.open", true, false},
      {"remote.image", true, false},
      // Never: these would let a phone run code or reach other files.
      {"launcher.upsert", true, true},
      {"files.open_external", true, true},
      {"settings.update", true, true},
      {"settings.get", true, true},
      {"core.shutdown", true, true},
      {"files.read", true, true},
      {"session.remove", true, true},
      {"Session.list", true, true},
      {"session.list ", true, true},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(local.refuses(row.method)) << row.method;
    EXPECT_EQ(observer.refuses(row.method), row.observer_refused) << row.method;
    EXPECT_EQ(controller.refuses(row.method), row.controller_refused) << row.method;
  }
}

class RemoteParams : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = open_store(dir);
    // Resolved once, so the stored workspace and the requests use the same spelling even if the
    // temporary folder is reached through a symbolic link.
    folder = std::filesystem::canonical(dir.path()).string();
    // The outer value says whether the store knows the command, the inner one whether it
    // succeeded; both are needed before the folder counts as a workspace.
    auto made = repo->business_command(
        "workspace.upsert",
        parse(R"({"caller_id":"c","request_id":"w1","cwd":")" + folder + R"("})"));
    ASSERT_TRUE(made && *made) << (made ? made->error().message() : "unknown");
  }
  // Returns an empty string when the parameters are allowed and the error message when they are
  // not, so both outcomes compare as plain strings.
  std::string check(const Caller& caller, std::string_view method, const std::string& params) {
    auto r = check_remote_params(caller, *repo, method, parse(params));
    return r ? std::string() : r.error().message;
  }
  TempDir dir;
  std::shared_ptr<repository::Repository> repo;
  std::string folder;
  // Has control, so a refusal in these tests comes from the parameters and not from a lacking
  // permission.
  const Caller phone{Caller::Kind::phone, "d1", true};
};

TEST_F(RemoteParams, OpenOnlyAConfiguredLauncherInASessionFolder) {
  const std::string ids = R"("caller_id":"p","request_id":"r1",)";
  const std::string good =
      "{" + ids + R"("launcher_id":"terminal","cwd":")" + folder + R"(","title":"x"})";
  EXPECT_EQ(check(phone, "session.open", good), "");
  // The first five each add one member to the accepted form, so that member alone causes the
  // refusal. The next two drop the launcher or name a folder outside the workspace, and the last
  // has neither ids nor folder.
  const std::string refused[] = {
      "{" + ids + R"("launcher_id":"terminal","cwd":")" + folder + R"(","args":["x"]})",
      "{" + ids + R"("launcher_id":"terminal","cwd":")" + folder + R"(","executable":"/bin/sh"})",
      "{" + ids + R"("launcher_id":"terminal","cwd":")" + folder + R"(","provider_id":"claude"})",
      "{" + ids + R"("launcher_id":"terminal","cwd":")" + folder + R"(","session_id":"s"})",
      "{" + ids + R"("launcher_id":"terminal","cwd":")" + folder + R"(","resume_id":"r"})",
      "{" + ids + R"("cwd":")" + folder + R"("})",
      "{" + ids + R"("launcher_id":"terminal","cwd":"/tmp"})",
      R"({"launcher_id":"terminal"})",
  };
  for (const auto& params : refused)
    EXPECT_EQ(check(phone, "session.open", params), "remote_open_not_allowed") << params;
  // The desktop is not checked.
  EXPECT_EQ(check(Caller{}, "session.open", refused[1]), "");
}

TEST_F(RemoteParams, FilesListOnlyInsideASessionFolder) {
  // An empty path means the session folder itself and is allowed.
  EXPECT_EQ(check(phone, "files.list", R"({"cwd":")" + folder + R"(","path":""})"), "");
  EXPECT_EQ(check(phone, "files.list", R"({"cwd":"/etc","path":"passwd"})"),
            "path_outside_workspace");
  // Without a cwd there is no folder to check the path against, so the answer is the same as for a
  // path outside.
  EXPECT_EQ(check(phone, "files.list", R"({"path":"x"})"), "path_outside_workspace");
  EXPECT_EQ(check(Caller{}, "files.list", R"({"cwd":"/etc","path":"passwd"})"), "");
  // Methods with no parameter rule of their own pass unchanged.
  EXPECT_EQ(check(phone, "session.list", "{}"), "");
}

}  // namespace
}  // namespace tarv::server
