// Typed calls and the desktop operations API: keyed operations,
// worker-thread calls, request ids, session open params and the launcher
// record.

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <set>

#include "fake_service.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::client {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Takes the value without a check, so the text passed in must be valid JSON.
json::Value parsed(std::string_view text) { return json::parse(text).value(); }

TEST(TypedCall, NoParamsSendsAnEmptyObjectAndDecodesTheResult) {
  FakeService service;
  auto c = connect_ready(service);
  // call blocks until the reply, so it needs its own thread while the test answers as the service.
  auto call = std::async(std::launch::async, [&] { return c.client->call<DesktopWatch>({}); });
  auto request = c.link->read_message();
  EXPECT_EQ(request.find("method")->as_string(), "desktop.watch");
  EXPECT_EQ(json::write(*request.find("params")), "{}");
  c.link->reply(*request.find("id"), parsed(R"({"registered":true})"));
  auto result = call.get();
  ASSERT_TRUE(result) << result.error().render();
  EXPECT_TRUE(result->registered);
}

TEST(TypedCall, AResultMissingARequiredKeyIsADecodingError) {
  FakeService service;
  auto c = connect_ready(service);
  auto call = std::async(std::launch::async, [&] { return c.client->call<DesktopWatch>({}); });
  // The reply is a success as far as the protocol goes; the failure arises on the client when the
  // result is decoded, and the error names the missing key.
  c.link->reply(*c.link->read_message().find("id"), parsed("{}"));
  auto result = call.get();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("registered"), std::string::npos);
}

// The counterpart of the KeyedOperation cases: a plain call sends the record's own keys and
// nothing more. Here caller_id and request_id are simply the fields of OperationRef.
TEST(TypedCall, AddsNoKeysOfItsOwn) {
  FakeService service;
  auto c = connect_ready(service);
  auto call = std::async(std::launch::async, [&] {
    return c.client->call<OperationGet>(protocol::OperationRef{"tarv-desktop", "r-1"});
  });
  auto request = c.link->read_message();
  EXPECT_EQ(json::write(*request.find("params")),
            R"({"caller_id":"tarv-desktop","request_id":"r-1"})");
  c.link->reply_error(*request.find("id"), "unknown_request",
                      parsed(R"({"operation_state":"rejected"})"));
  auto result = call.get();
  ASSERT_FALSE(result);
  // rpc() is set because the service itself answered with an error, and it keeps the service's
  // message unchanged.
  ASSERT_TRUE(result.error().rpc());
  EXPECT_EQ(result.error().rpc()->message, "unknown_request");
}

TEST(TypedCall, FailsAtOnceUnsentWhenNotReady) {
  FakeService service;
  auto c = connect_ready(service);
  c.client->close();
  // Runs on the test's own thread with nobody to answer, so a call that waited for a reply would
  // hang here.
  EXPECT_EQ(c.client->call<SettingsGet>({}).error().message(), "core connection is not ready");
}

// std::function hides the method type, so operations with different parameter records fit in one
// table. `params` is compared as whole text, which makes the order of the keys part of the
// expectation.
struct KeyedCase {
  const char* name;
  std::function<Result<json::Value>(CoreClient&)> send;
  const char* params;  // as the service receives them
};

class KeyedOperation : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(KeyedOperation, CarriesTheDesktopsKeys) {
  FakeService service;
  auto c = connect_ready(service);
  auto call = std::async(std::launch::async, [&] { return GetParam().send(*c.client); });
  auto request = c.link->read_message();
  EXPECT_EQ(json::write(*request.find("params")), GetParam().params);
  // The result is ignored below, so null will do for every method, whether or not it decodes.
  c.link->reply(*request.find("id"), nullptr);
  call.get();
}

// M cannot be deduced from `typename M::Params`, so each case names it explicitly. The lambda
// captures copies, because it runs long after the arguments are gone, and reduces any success to
// null.
template <class M>
std::function<Result<json::Value>(CoreClient&)> keyed(typename M::Params params, std::string id) {
  return [params, id](CoreClient& client) -> Result<json::Value> {
    auto r = api::operation_request<M>(client, params, id);
    if (!r) return std::unexpected(r.error());
    return json::Value();
  };
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyedOperation,
    ::testing::Values(
        KeyedCase{"no_params", keyed<NotificationTest>({}, "id-1"),
                  R"({"caller_id":"tarv-desktop","request_id":"id-1"})"},
        KeyedCase{
            "appended_after_the_records_keys", keyed<LauncherVisibility>({"shell", false}, "id-2"),
            R"({"id":"shell","visible":false,"caller_id":"tarv-desktop","request_id":"id-2"})"},
        // A look-up keeps the id of the operation it looks for.
        KeyedCase{"lookup_keeps_its_target",
                  keyed<OperationGet>({"tarv-desktop", "lost-op"}, "fresh"),
                  R"({"caller_id":"tarv-desktop","request_id":"lost-op"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallOperation, ReturnsTheRequestIdItSentAndOneResult) {
  FakeService service;
  auto c = connect_ready(service);
  // Returns before any answer exists, so no second thread is needed here. The request id is
  // already known and must be the one on the wire.
  auto op = api::call_operation<SessionRename>(c.client, protocol::RenameParams{"s1", "new"});
  auto request = c.link->read_message();
  EXPECT_EQ(request.find("params")->find("request_id")->as_string(), op.request_id);
  c.link->reply_error(*request.find("id"), "session_not_found",
                      parsed(R"({"operation_state":"rejected"})"));
  auto outcome = op.result.recv_for(5s);
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  EXPECT_TRUE(outcome->error().rpc()->is_rejected());
  Wait how = Wait::timeout;
  // A second receive finds the queue ended and not merely empty: an operation delivers one result,
  // even when it fails.
  EXPECT_FALSE(op.result.recv_for(2s, &how));
  EXPECT_EQ(how, Wait::ended);
}

TEST(CallMethod, ADroppedReceiverDoesNotCancelTheCall) {
  FakeService service;
  auto c = connect_ready(service);
  { auto dropped = api::call_method<WorktreeInspect>(c.client, protocol::WorktreeRef{"/tmp/w"}); }
  // The receiver went out of scope above, yet the request still arrives. Its reply then has nobody
  // to go to and must not disturb the client, which the second call confirms.
  auto request = c.link->read_message();
  EXPECT_EQ(request.find("method")->as_string(), "worktree.inspect");
  c.link->reply(*request.find("id"), nullptr);

  auto kept = api::call_method<CoreStatus>(c.client, {});
  auto second = c.link->read_message();
  c.link->reply(*second.find("id"), nullptr);
  auto outcome = kept.recv_for(5s);
  // Two layers are checked: the outer value says that an outcome arrived in time, the inner one
  // whether the call succeeded.
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(*outcome) << "null is no CoreStatusResult";
}

TEST(RequestId, IsARandomVersionFourUuid) {
  // The third group must begin with 4, the version, and the fourth with 8, 9, a or b, the variant
  // bits. Letters are lower case.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = api::request_id();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(std::move(id));
  }
  // The set drops repeats, so a size of 200 means no two ids were equal.
  EXPECT_EQ(seen.size(), 200u);
}

// With a launcher id, the given program and arguments are left out: "zsh" and "-l" become an empty
// executable and an empty list. Without one, both are sent as given. Absent optional values are
// written as null instead of being skipped, and no size is passed in, so 100 by 30 is the default.
TEST(SessionOpenRequest, WritesAllThirteenKeys) {
  EXPECT_EQ(
      json::to_text(api::session_open_request("r", "/p", "zsh", {"-l"}, "claude", std::nullopt)),
      R"({"caller_id":"tarv-desktop","request_id":"r","session_id":null,"launcher_id":"claude",)"
      R"("provider_id":null,"integration_revision":null,"resume_id":null,"cwd":"/p",)"
      R"("executable":"","args":[],"title":null,"cols":100,"rows":30})");
  EXPECT_EQ(
      json::to_text(api::session_open_request("r", "/p", "/bin/zsh", {"-l"}, std::nullopt, "T")),
      R"({"caller_id":"tarv-desktop","request_id":"r","session_id":null,"launcher_id":null,)"
      R"("provider_id":null,"integration_revision":null,"resume_id":null,"cwd":"/p",)"
      R"("executable":"/bin/zsh","args":["-l"],"title":"T","cols":100,"rows":30})");
}

TEST(Launcher, FromADefinitionKnowsNothingOfTheMachine) {
  protocol::LauncherDefinition d;
  d.id = "codex";
  d.title = "Codex";
  d.command = "codex";
  d.args = {"--x"};
  d.provider_id = "codex";
  d.integration_revision = "3";
  d.mark = "<svg/>";
  d.built_in = true;
  d.handles_clipboard_images = true;
  const api::Launcher from_definition = api::Launcher::from(d);
  EXPECT_FALSE(from_definition.installed);
  EXPECT_FALSE(from_definition.executable);
  EXPECT_TRUE(from_definition.unchecked);
  EXPECT_EQ(from_definition.mark, "<svg/>");
  EXPECT_TRUE(from_definition.built_in);
  EXPECT_TRUE(from_definition.handles_clipboard_images);

  // The same definition, now with a status that says it is installed and where.
  const api::Launchers list = api::launchers_of(
      protocol::LauncherListResult{{protocol::LauncherStatus{d, true, "/usr/bin/codex"}}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].installed);
  EXPECT_EQ(list[0].executable, "/usr/bin/codex");
  // Changes just the three fields that depend on the machine and compares whole records, so any
  // other field that differed between the two ways of building a launcher would fail the test.
  api::Launcher expected = from_definition;
  expected.installed = true;
  expected.executable = "/usr/bin/codex";
  expected.unchecked = false;
  EXPECT_EQ(list[0], expected);
}

}  // namespace
}  // namespace tarv::client
