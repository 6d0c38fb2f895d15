// Recovery of a lost connection: the back-off, what blocks it, what
// supersedes or stops it, and the host identity pinned for the client's life.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "fake_service.hpp"
#include "tarv/client/connect_failure_texts.hpp"
#include "tarv/client/core_client.hpp"

namespace tarv::client {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The last event currently queued (after draining the rest).
std::optional<ConnectionEvent> last_event(Receiver<ConnectionEvent>& events) {
  std::optional<ConnectionEvent> last;
  while (auto e = events.try_recv()) last = std::move(e);
  return last;
}

TEST(Recovery, ALostReadyConnectionComesBackByItself) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto notes = client->subscribe_methods({"x"});
  auto events = client->subscribe_connection();
  events.try_recv();
  link->close();

  auto again = service.accept();
  ASSERT_TRUE(again);
  again->greet("host-a", "instance-2");
  auto seen = events_until(events, ConnectionState::Ready);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (ConnectionEvent{2, ConnectionState::Disconnected, "instance-1",
                                      "core connection closed"}));
  EXPECT_EQ(seen[1], (ConnectionEvent{3, ConnectionState::Disconnected, "instance-1",
                                      "connection replaced"}));
  EXPECT_EQ(seen[2].state, ConnectionState::Connecting);
  EXPECT_EQ(seen[3], (ConnectionEvent{3, ConnectionState::Ready, "instance-2", std::nullopt}));
  // Subscribers of the old connection were ended and must subscribe again.
  EXPECT_TRUE(notes.ended());
  EXPECT_TRUE(eventually([&] { return !client->recovery_state().running; }));
}

TEST(Recovery, AnUnreachableServiceGetsFourAttemptsOnTheBackOffTable) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto events = client->subscribe_connection();
  const auto failed_at = Clock::now();
  link->close();

  std::vector<Clock::time_point> attempts;
  while (auto refused = service.accept(4s)) {
    attempts.push_back(Clock::now());
    refused->close();  // the bridge reaches a service that goes away at once
  }
  ASSERT_EQ(attempts.size(), 4u);
  const std::chrono::milliseconds waits[] = {100ms, 400ms, 1000ms, 2000ms};
  auto previous = failed_at;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const auto gap = attempts[i] - previous;
    EXPECT_GE(gap, waits[i]) << "attempt " << i;
    EXPECT_LT(gap, waits[i] + 1500ms) << "attempt " << i;
    previous = attempts[i];
  }
  ASSERT_TRUE(eventually([&] { return !client->recovery_state().running; }));
  EXPECT_EQ(client->connection_state(), ConnectionState::Disconnected);
  auto last = last_event(events);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->state, ConnectionState::Disconnected);
  EXPECT_EQ(last->reason, "core connection closed");
}

TEST(Recovery, AnotherHostBlocksRecoveryUntilAnExplicitReconnect) {
  FakeService service;
  auto [client, link] = connect_ready(service, "host-a");
  auto events = client->subscribe_connection();
  link->close();

  auto impostor = service.accept();
  ASSERT_TRUE(impostor);
  impostor->greet("host-b", "instance-9");
  ASSERT_TRUE(eventually([&] { return client->recovery_state().blocked; }));
  EXPECT_FALSE(service.accept(1500ms)) << "a blocked client must not try again by itself";
  EXPECT_EQ(client->connection_state(), ConnectionState::Disconnected);
  auto last = last_event(events);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->reason, "core host identity changed; refusing to reuse this client");

  // An explicit reconnection tries again and fails the same way while the
  // service reports the other host.
  auto retry = std::async(std::launch::async, [&] { return client->reconnect(); });
  auto still_other = service.accept();
  ASSERT_TRUE(still_other);
  still_other->greet("host-b", "instance-9");
  auto refused = retry.get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "core host identity changed; refusing to reuse this client");
  EXPECT_EQ(client->hello()->host_id, "host-a");

  auto home = std::async(std::launch::async, [&] { return client->reconnect(); });
  auto original = service.accept();
  ASSERT_TRUE(original);
  original->greet("host-a", "instance-3");
  ASSERT_TRUE(home.get());
  EXPECT_EQ(client->hello()->core_instance_id, "instance-3");
  EXPECT_FALSE(client->recovery_state().blocked);
}

struct RefusedHello {
  const char* name;
  const char* result;  // the hello reply's result, as JSON text
  const char* message;
};

class HelloRefusal : public ::testing::TestWithParam<RefusedHello> {};

TEST_P(HelloRefusal, FailsTheConnectionAndBlocksRecovery) {
  FakeService service;
  auto connecting = std::async(std::launch::async,
                               [&] { return CoreClient::connect(fake_bridge(), service.dir); });
  auto link = service.accept();
  ASSERT_TRUE(link);
  auto hello = link->read_message();
  link->reply(*hello.find("id"), json::parse(GetParam().result).value());
  auto client = connecting.get();
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), GetParam().message);
  EXPECT_FALSE(service.accept(300ms));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelloRefusal,
    ::testing::Values(
        RefusedHello{"undecodable", R"("hi")", "invalid core hello; automatic recovery stopped"},
        RefusedHello{"other_protocol",
                     R"({"protocol_version":2,"host_id":"h","core_instance_id":"i"})",
                     "unsupported core protocol 2"},
        RefusedHello{"no_host", R"({"protocol_version":1,"host_id":"","core_instance_id":"i"})",
                     "core hello has no identity"},
        RefusedHello{"no_instance", R"({"protocol_version":1,"host_id":"h","core_instance_id":""})",
                     "core hello has no identity"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recovery, AnUndecodableHelloNamesTheDecodingErrorAsItsCause) {
  FakeService service;
  auto connecting = std::async(std::launch::async,
                               [&] { return CoreClient::connect(fake_bridge(), service.dir); });
  auto link = service.accept();
  ASSERT_TRUE(link);
  auto hello = link->read_message();
  link->reply(*hello.find("id"), json::parse(R"({"protocol_version":1})").value());
  auto client = connecting.get();
  ASSERT_FALSE(client);
  ASSERT_EQ(client.error().causes().size(), 1u);
  EXPECT_NE(client.error().causes()[0].find("host_id"), std::string::npos);
}

TEST(Recovery, AFailureWhileConnectingSchedulesNothing) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto again = std::async(std::launch::async, [&] { return client->reconnect(); });
  auto second = service.accept();
  ASSERT_TRUE(second);
  second->read_message();
  second->close();  // the service goes away during the handshake
  auto outcome = again.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "core connection closed; operation result may be unknown");
  EXPECT_FALSE(client->recovery_state().running);
  EXPECT_FALSE(service.accept(600ms));
  EXPECT_EQ(client->connection_state(), ConnectionState::Disconnected);
}

// A bridge that ends before the handshake says why on its standard error
// (the data directory's checks, a service that would not start): the
// attempt fails with that reason, not with a bare closed connection.
TEST(Recovery, ABridgeThatEndsWithAReasonFailsTheAttemptWithIt) {
  struct Case {
    const char* said;
    std::optional<std::string> cause;  // none: the failed connection's own error
  };
  const Case cases[] = {
      {"data directory must be private (mode 0700)\n",
       "data directory must be private (mode 0700)"},
      {"warming up\r\nstart core service: data directory must be an owned real directory",
       "start core service: data directory must be an owned real directory"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    FakeService service;
    const auto bridge = std::filesystem::path(service.dir) / "bridge.sh";
    {
      std::ofstream out(bridge);
      out << "#!/bin/sh\nprintf '" << c.said << "' >&2\nexit 1\n";
    }
    std::filesystem::permissions(bridge, std::filesystem::perms::owner_all);
    auto client = CoreClient::connect(bridge, service.dir);
    ASSERT_FALSE(client) << c.said;
    if (c.cause) {
      EXPECT_EQ(client.error().message(), bridge_ended_text) << c.said;
      EXPECT_EQ(client.error().causes(), std::vector<std::string>{*c.cause}) << c.said;
    } else {
      EXPECT_NE(client.error().message(), bridge_ended_text);
    }
  }
}

TEST(Recovery, CloseStopsAWaitingSupervisor) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  link->close();
  ASSERT_TRUE(eventually([&] { return client->recovery_state().running; }));
  client->close();
  EXPECT_FALSE(client->recovery_state().running);
  EXPECT_FALSE(service.accept(600ms));
  EXPECT_EQ(client->reconnect().error().message(), "core client is closed");
}

TEST(Recovery, AnExplicitReconnectSupersedesTheSupervisor) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  link->close();
  ASSERT_TRUE(eventually([&] { return client->recovery_state().running; }));
  auto manual = std::async(std::launch::async, [&] { return client->reconnect(); });
  // Whichever attempt reaches the service first is greeted; the manual one
  // is always the last, and after it nothing else tries.
  std::vector<std::unique_ptr<ServiceLink>> links;
  while (manual.wait_for(0ms) != std::future_status::ready) {
    if (auto l = service.accept(200ms)) {
      l->greet();
      links.push_back(std::move(l));
    }
  }
  ASSERT_TRUE(manual.get());
  EXPECT_FALSE(client->recovery_state().running);
  EXPECT_FALSE(service.accept(600ms));
  EXPECT_EQ(client->connection_state(), ConnectionState::Ready);
}

TEST(Recovery, TwoReportsForOneGenerationTearDownOnce) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  service.stop_listening();
  auto events = client->subscribe_connection();
  events.try_recv();
  client->transport_failed(1, "writer failed");
  client->transport_failed(1, "reader failed");
  EXPECT_EQ(client->generation(), 2u);
  auto first = events.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first,
            (ConnectionEvent{2, ConnectionState::Disconnected, "instance-1", "writer failed"}));
  EXPECT_EQ(events.try_recv(), std::nullopt) << "the second report changes nothing";
  EXPECT_TRUE(client->recovery_state().running);
}

// A service that cannot start on a full disk: the window is told why, and
// the client keeps trying past the back-off table until space returns.
TEST(Recovery, AFullDiskIsExplainedAndTriedUntilSpaceReturns) {
  FakeService service;
  const std::filesystem::path dir(service.dir);
  const auto bridge = dir / "full-disk-bridge.sh";
  {
    std::ofstream out(bridge);
    out << "#!/bin/sh\n"
        << "echo attempt >> '" << (dir / "attempts").string() << "'\n"
        << "if [ -e '" << (dir / "full").string() << "' ]; then\n"
        << "  echo 'core exited during startup (exit status: 1): " << dir.string()
        << "/sessions.sqlite3: disk I/O error: No space left on device' >&2\n"
        << "  exit 1\n"
        << "fi\n"
        << "exec '" << fake_bridge().string() << "' \"$@\"\n";
  }
  std::filesystem::permissions(bridge, std::filesystem::perms::owner_all);
  auto attempts = [&] {
    std::ifstream in(dir / "attempts");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  auto connecting =
      std::async(std::launch::async, [&] { return CoreClient::connect(bridge, service.dir); });
  auto link = service.accept();
  ASSERT_TRUE(link);
  link->greet();
  auto client = connecting.get();
  ASSERT_TRUE(client) << client.error().render();

  std::ofstream(dir / "full").put('\n');
  link->close();
  const std::size_t table = std::size(recovery_backoff);
  ASSERT_TRUE(eventually([&] { return attempts() > 1 + table + 1; }, 30s)) << attempts();
  const auto said = (*client)->failure_explanation();
  ASSERT_TRUE(said);
  EXPECT_NE(said->find("磁盘已满"), std::string::npos) << *said;
  EXPECT_EQ(recovery_status_text(ConnectionState::Disconnected, said), *said);

  std::filesystem::remove(dir / "full");
  auto again = service.accept(10s);
  ASSERT_TRUE(again);
  again->greet();
  ASSERT_TRUE(eventually([&] { return (*client)->connection_state() == ConnectionState::Ready; }));
  EXPECT_FALSE((*client)->failure_explanation());
}

TEST(Recovery, OnlyAFailureThatPassesByItselfOutlastsTheBackOffTable) {
  struct Case {
    const char* cause;
    bool passes;
  };
  const Case cases[] = {
      {"core exited during startup (exit status: 1): x: disk I/O error: No space left on device",
       true},
      {"core exited during startup (exit status: 1): database or disk is full", true},
      {"core startup timed out; see /d/core.log", true},
      {"core exited during startup (exit status: 1): database_damaged: /d/s: file is not a "
       "database",
       false},
      {"core exited during startup (exit status: 1): database_from_newer_version", false},
      {"data directory must be private (mode 0700)", false},
  };
  for (const auto& c : cases) {
    const Error error = Error(c.cause).context(std::string(bridge_ended_text));
    for (std::size_t i = 0; i < std::size(recovery_backoff); ++i)
      EXPECT_EQ(recovery_delay(i, &error), recovery_backoff[i]) << c.cause;
    const auto after = recovery_delay(std::size(recovery_backoff), &error);
    EXPECT_EQ(after.has_value(), c.passes) << c.cause;
    if (after) {
      EXPECT_EQ(*after, passing_failure_retry);
    }
  }
  EXPECT_FALSE(recovery_delay(std::size(recovery_backoff), nullptr));
}

}  // namespace
}  // namespace tarv::client
