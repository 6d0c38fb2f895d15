// Restarting an agent session against a real store, with a session runtime
// whose stops and opens the test scripts.

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/core.hpp"
#include "sessions/session_relaunch.hpp"
#include "tarv/json/json.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {
namespace {

namespace fs = std::filesystem;

// The id, provider, revision and command here are the ones Restart::open sends for an agent.
// Change them in both places.
protocol::LauncherDefinition agent_launcher() {
  protocol::LauncherDefinition l;
  l.id = "claude";
  l.title = "claude";
  l.command = "/bin/cat";
  l.provider_id = "claude";
  l.integration_revision = "rev-1";
  l.built_in = true;
  return l;
}

// Opens record the launch as the store prepares it, running at once; stops
// do what the test says.
class ScriptedRuntime final : public SessionRuntime {
 public:
  explicit ScriptedRuntime(std::shared_ptr<repository::Repository> repo) : repo_(std::move(repo)) {}

  // Must be set before a restart gets as far as stopping, because calling an empty std::function
  // throws.
  std::function<Result<json::Value>(const protocol::StopParams&)> on_stop;
  std::vector<protocol::StopParams> stops;
  int opens = 0;

  // Takes a launch through the store in two steps, prepare and finish, without starting a process.
  // The counter goes up first, so it counts calls, including those that are refused or answered
  // from a receipt.
  Result<json::Value> open_operation(const protocol::OpenParams& params, const json::Value& payload,
                                     std::string_view method) override {
    ++opens;
    auto prepared = repo_->prepare_launch_operation(method, payload, params);
    if (!prepared) return fail(prepared.error().message());
    // The request was already carried out: its stored result is returned and no second launch is
    // recorded.
    if (const auto* receipt = prepared->receipt()) {
      auto r = repository::result_of(*receipt);
      if (!r) return fail(r.error().message());
      return std::move(*r);
    }
    domain::Session s = *prepared->session();
    s.phase = domain::LaunchPhase::Running;
    // An invented pid, different for each call: 1001 for the first, 1002 for the second.
    s.pid = 1000 + static_cast<std::uint32_t>(opens);
    auto r = repo_->finish_launch(params.caller_id, params.request_id, s,
                                  protocol::OperationState::Succeeded, std::nullopt);
    if (!r) return fail(r.error().message());
    return std::move(*r);
  }
  Result<json::Value> stop(const protocol::StopParams& params) override {
    // Recorded before the script runs, so stops also holds the attempts that fail.
    stops.push_back(params);
    return on_stop(params);
  }
  Result<TerminalText> terminal_text(std::string_view) override { return fail("unused"); }
  void recover(const domain::Session&, bool) override {}
  void prune_exited() override {}

  // A stop that proves the launch's end and succeeds.
  Result<json::Value> ending_stop(const protocol::StopParams& params) {
    // The stop names only a launch, while the store records an end under the session id, so the
    // session is looked up first.
    auto s = repo_->session(params.launch_id);
    if (!s) return fail(s.error().message());
    // The end is in the store before success is returned. The restart opens a new launch in the
    // same session afterwards and relies on the old one having ended.
    auto ended = repo_->confirm_physical_end(
        s->session_id,
        domain::PhysicalEnd{params.launch_id, domain::PhysicalEndReason::ProcessesAbsent, 1});
    if (!ended) return fail(ended.error().message());
    json::Object o;
    o.set("operation_state", "succeeded");
    return json::Value(std::move(o));
  }

 private:
  std::shared_ptr<repository::Repository> repo_;
};

// Builds a Core over a real store in a temporary folder. The same ScriptedRuntime goes to Core and
// stays within the test's reach, so a test can change on_stop between calls and read what was
// stopped.
class Restart : public ::testing::Test {
 protected:
  void SetUp() override {
    // libsodium returns 1 when it is already initialised, as for the second test in one process,
    // so only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    char pattern[] = "/tmp/tarv-restart-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    repository::Environment env;
    // A fixed catalog, agent table and executable lookup keep the tests independent of the
    // programs installed on the machine.
    env.launcher_catalog = [] {
      protocol::LauncherDefinition shell;
      shell.id = "terminal";
      shell.title = "Shell";
      shell.command = "/bin/sh";
      shell.built_in = true;
      return std::vector<protocol::LauncherDefinition>{shell, agent_launcher()};
    };
    env.agent = [](std::string_view p) -> std::optional<repository::AgentTraits> {
      if (p != "claude") return std::nullopt;
      return repository::AgentTraits{};
    };
    env.launcher_executable = [](const protocol::LauncherDefinition& l) {
      return std::optional<std::string>(l.command);
    };
    auto opened = repository::Repository::open(dir, std::move(env));
    ASSERT_TRUE(opened) << opened.error().message();
    repo = *opened;
    runtime = std::make_shared<ScriptedRuntime>(repo);
    core = std::make_unique<Core>(dir, Services{}, std::nullopt, repo, runtime, io.get_executor(),
                                  pool);
  }
  void TearDown() override {
    // Core goes first because it was built on the pool and the store. Joining then waits for work
    // still in the pool before the folder is deleted.
    core.reset();
    pool.join();
    fs::remove_all(dir);
  }

  // Opens through the runtime and not through Core, so a test's own sessions are already counted
  // in opens. A shell session carries no launcher, provider or revision.
  domain::Session open(std::string request_id, bool agent) {
    protocol::OpenParams p;
    p.caller_id = "test";
    p.request_id = std::move(request_id);
    p.cwd = "/tmp";
    p.executable = agent ? "/bin/cat" : "/bin/sh";
    if (agent) {
      p.launcher_id = "claude";
      p.provider_id = "claude";
      p.integration_revision = "rev-1";
    }
    auto r = runtime->open_operation(p, json::to_value(p), "session.open");
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return *json::from_value<domain::Session>(*r->find("session"));
  }

  // Builds a fresh restart of exactly this launch. Sending the same value again is a repeat of the
  // request, while a new request_id makes it a separate one.
  json::Value params(const domain::Session& s, std::string request_id) {
    json::Object o;
    o.set("caller_id", "test");
    o.set("request_id", std::move(request_id));
    o.set("session_id", s.session_id);
    o.set("expected_launch_id", s.launch_id);
    o.set("mode", "fresh");
    return json::Value(std::move(o));
  }

  fs::path dir;
  boost::asio::io_context io;
  boost::asio::thread_pool pool{1};
  std::shared_ptr<repository::Repository> repo;
  std::shared_ptr<ScriptedRuntime> runtime;
  // Declared last, so it is destroyed before the members it was built from.
  std::unique_ptr<Core> core;
};

// An error from the stop leaves the restart's receipt open, so sending the same request again
// carries on instead of being refused or replaying the failure.
TEST_F(Restart, AnInterruptedStopResumesUnderTheSameStopRequest) {
  const auto agent = open("o1", true);
  const auto p = params(agent, "rs-1");
  runtime->on_stop = [](const protocol::StopParams&) -> Result<json::Value> {
    return fail("holder_write_timeout");
  };
  auto first = restart_session(*core, p);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, "holder_write_timeout");
  // Accepted means recorded but not settled, which is what lets the second call continue.
  EXPECT_EQ(repo->operation("test", "rs-1")->state, protocol::OperationState::Accepted);

  runtime->on_stop = [this](const protocol::StopParams& s) { return runtime->ending_stop(s); };
  auto second = restart_session(*core, p);
  ASSERT_TRUE(second) << second.error().message;
  ASSERT_EQ(runtime->stops.size(), 2u);
  EXPECT_EQ(runtime->stops[0].request_id, runtime->stops[1].request_id);
  // The stop's id is derived from the restart's request id, not made anew, so both attempts ask
  // for the same stop. The prefix has 13 characters and the rest 64, 77 in all.
  EXPECT_EQ(runtime->stops[0].request_id, restart_stop_id("rs-1"));
  EXPECT_TRUE(runtime->stops[0].request_id.starts_with("restart-stop-"));
  EXPECT_EQ(runtime->stops[0].request_id.size(), 13u + 64u);
  // The session keeps its id and only its launch is replaced.
  const auto now = repo->session_by_id(agent.session_id);
  EXPECT_NE(now->launch_id, agent.launch_id);
  EXPECT_EQ(repo->operation("test", "rs-1")->state, protocol::OperationState::Succeeded);

  // Answered from the receipt: nothing stopped or opened again.
  const int opens = runtime->opens;
  auto replay = restart_session(*core, p);
  ASSERT_TRUE(replay);
  EXPECT_EQ(*replay, *second);
  EXPECT_EQ(runtime->stops.size(), 2u);
  EXPECT_EQ(runtime->opens, opens);
}

// Here the stop call itself succeeds but does not report the end as proven. Unlike an error, this
// settles the receipt as Unknown, and the session keeps its old launch because opening another
// could leave two running.
TEST_F(Restart, AStopWithoutAConfirmedEndSettlesTheReceiptAsUnknown) {
  const auto agent = open("o1", true);
  runtime->on_stop = [](const protocol::StopParams&) -> Result<json::Value> {
    json::Object o;
    o.set("operation_state", "unknown");
    return json::Value(std::move(o));
  };
  auto r = restart_session(*core, params(agent, "rs-2"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "restart_stop_not_confirmed");
  auto receipt = repo->operation("test", "rs-2");
  EXPECT_EQ(receipt->state, protocol::OperationState::Unknown);
  EXPECT_EQ(receipt->error, "restart_stop_not_confirmed");
  EXPECT_EQ(repo->session_by_id(agent.session_id)->launch_id, agent.launch_id);
}

// Each refusal comes before the intent is stored and before a stop is asked for, so no receipt is
// left under the request id.
TEST_F(Restart, RefusalsStoreNothing) {
  const auto agent = open("o1", true);
  const auto shell = open("o2", false);
  // This stop would succeed, so a restart that went too far would not be hidden by a failing stop;
  // the empty list of stops at the end shows that none was asked for.
  runtime->on_stop = [this](const protocol::StopParams& s) { return runtime->ending_stop(s); };
  struct Case {
    json::Value params;
    std::string error;
  };
  json::Value resume = params(agent, "rs-3");
  resume.as_object().set("mode", "resume");
  json::Value stale = params(agent, "rs-4");
  stale.as_object().set("expected_launch_id", "other");
  const Case cases[] = {{params(shell, "rs-5"), "session_not_restartable"},
                        {resume, "resume_identity_not_verified"},
                        {stale, "stale_session_launch"}};
  for (const auto& c : cases) {
    auto r = restart_session(*core, c.params);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
    const auto* id = c.params.find("request_id");
    // The lookup itself has to succeed, and what it finds has to be empty.
    EXPECT_FALSE(*repo->operation_optional("test", id->as_string()));
  }
  {
    // Held to the end of the block, the claim plays a restart already under way. Restart and
    // restore of the same session are both refused meanwhile.
    auto claim = core->try_claim_restart(agent.session_id);
    auto busy = restart_session(*core, params(agent, "rs-6"));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message, "session_restart_busy");
    json::Value restore = params(agent, "rs-7");
    auto restoring = restore_session(*core, restore);
    ASSERT_FALSE(restoring);
    EXPECT_EQ(restoring.error().message, "session_restart_busy");
  }
  EXPECT_TRUE(runtime->stops.empty());
}

TEST_F(Restart, TheSameRequestTwiceAtOnceRestartsOnce) {
  const auto agent = open("o1", true);
  // stopping tells the test that the first restart is inside its stop, and release lets it go on.
  // A second stop would make set_value throw, as a promise can be set only once.
  std::promise<void> stopping, release;
  auto released = release.get_future().share();
  runtime->on_stop = [&](const protocol::StopParams& s) {
    stopping.set_value();
    released.wait();
    return runtime->ending_stop(s);
  };
  const auto p = params(agent, "rs-8");
  // Needs a thread of its own. A deferred call would start only at get(), and the wait on the next
  // line would not end.
  auto first = std::async(std::launch::async, [&] { return restart_session(*core, p); });
  stopping.get_future().wait();
  // While the first one stops the old launch, the same request answers
  // with the intent it recorded.
  auto second = restart_session(*core, p);
  // Comes before the assertions. A failed ASSERT leaves the test at once, and destroying the async
  // future would then wait for a thread that nobody releases.
  release.set_value();
  auto done = first.get();
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->find("operation_state")->as_string(), "accepted");
  EXPECT_EQ(second->find("restart_stage")->as_string(), "stopping");
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->find("operation_state")->as_string(), "succeeded");
  // Two calls, one stop: the second only read the stored intent.
  EXPECT_EQ(runtime->stops.size(), 1u);
}

}  // namespace
}  // namespace tarv::server
