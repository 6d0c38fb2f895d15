// The connection: handshake, calls, notifications, connection events and
// the ways a link can end, against a scripted service behind the relay bridge.

#include "tarv/client/core_client.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "fake_service.hpp"

namespace tarv::client {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Members are set in the order listed. They are copied, because an initializer list gives only
// const access; just the finished object is moved. An empty list gives an empty object, which the
// tests below pass as parameters.
json::Value object_of(std::initializer_list<std::pair<std::string, json::Value>> members) {
  json::Object o;
  for (const auto& [k, v] : members) o.set(k, v);
  return json::Value(std::move(o));
}

// A new subscriber is told the present state at once, so the event is taken without waiting
// although the connection was ready before the subscription.
TEST(CoreClient, FirstConnectionIsReadyAtGenerationOneWithThePinnedHello) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto events = client->subscribe_connection();
  auto first = events.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (ConnectionEvent{1, ConnectionState::Ready, "instance-1", std::nullopt}));
  ASSERT_TRUE(client->hello());
  EXPECT_EQ(client->hello()->host_id, "host-a");
  EXPECT_EQ(client->generation(), 1u);
  EXPECT_EQ(debug_name(client->connection_state()), "Ready");
}

TEST(CoreClient, HelloIsTheFirstRequestAndCarriesProtocolOne) {
  FakeService service;
  // connect returns only after hello is answered, so it runs on its own thread while this one
  // plays the service. Called directly, it would wait for a reply that nobody is there to send.
  auto connecting = std::async(std::launch::async,
                               [&] { return CoreClient::connect(fake_bridge(), service.dir); });
  auto link = service.accept();
  ASSERT_TRUE(link);
  json::Value hello = link->read_message();
  // Compared as text, which fixes the order of the members and the first id, 1, as well as the
  // values.
  EXPECT_EQ(json::write(hello),
            R"({"jsonrpc":"2.0","id":1,"method":"hello","params":{"protocol_version":1}})");
  // The answer has to repeat the id of the request, because that is how a reply finds its call.
  link->reply(*hello.find("id"),
              object_of({{"protocol_version", 1}, {"host_id", "h"}, {"core_instance_id", "i"}}));
  ASSERT_TRUE(connecting.get());
}

// Each request is read before the next call starts, so it is certain which message belongs to
// which call. The answers then go out in reverse, and each future must still get its own.
TEST(CoreClient, RepliesReachTheirCallsWhateverTheOrder) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto a = std::async(std::launch::async, [&] { return client->request("a.one", object_of({})); });
  auto first = link->read_message();
  auto b = std::async(std::launch::async, [&] { return client->request("b.two", object_of({})); });
  auto second = link->read_message();
  link->reply(*second.find("id"), "second");
  link->reply(*first.find("id"), "first");
  EXPECT_EQ(a.get().value(), json::Value("first"));
  EXPECT_EQ(b.get().value(), json::Value("second"));
}

TEST(CoreClient, ErrorRepliesKeepTheServiceRecord) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto call = std::async(std::launch::async, [&] { return client->request("x.y", object_of({})); });
  auto request = link->read_message();
  // An error beside a result still makes the call an error.
  link->send_text(
      R"({"jsonrpc":"2.0","id":)" + json::write(*request.find("id")) +
      R"(,"result":1,"error":{"code":-32000,"message":"stale_launch: gone","data":{"operation_state":"rejected"}}})");
  auto result = call.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "stale_launch: gone");
  // Besides its message text, the error keeps the service's structured record, which lets a caller
  // tell a rejected operation from one whose outcome is unknown.
  ASSERT_TRUE(result.error().rpc());
  EXPECT_TRUE(result.error().rpc()->is_rejected());
}

// Each call blocks until it is answered, so 128 threads hold the 128 places while the service
// reads the requests and stays silent.
TEST(CoreClient, TheCallBeyondOneHundredTwentyEightPendingIsRefusedUnsent) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  std::vector<std::future<Result<json::Value>>> calls;
  for (int i = 0; i < 128; ++i) {
    calls.push_back(
        std::async(std::launch::async, [&] { return client->request("slow", object_of({})); }));
    link->read_message();  // one at a time, so the writer queue never fills
  }

  // Made on the test's own thread: the refusal has to come back without any answer from the
  // service.
  auto refused = client->request("one.more", object_of({}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "too many pending core calls");
  EXPECT_FALSE(link->read(200ms)) << "the refused call must not reach the service";

  // Ends the waiting calls together. None of them was answered, so each must report that its
  // result may be unknown.
  link->close();
  for (auto& call : calls) {
    auto outcome = call.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "core connection closed; operation result may be unknown");
  }
}

struct EndCase {
  const char* name;
  std::string last_bytes;  // what the service writes before it goes away
  // Checked twice: as it stands in the Disconnected event, and with "; operation result may be
  // unknown" added in the error of the pending call.
  const char* reason;
};

// Who carries the bytes: the bridge copying them, or the service's socket
// the bridge handed over. Either way a link ends the same.
struct Carrier {
  const char* name;
  // A function rather than a path, so the bridge is looked up when the test runs and not while the
  // parameters are being listed.
  std::filesystem::path (*bridge)();
  // What link_is_direct() must answer once connected; it proves that the intended way of carrying
  // bytes is really in use.
  bool direct;
};

// Runs once for each pairing of a carrier with an ending: 2 carriers and 7 endings make 14 tests.
class LinkEnd : public ::testing::TestWithParam<std::tuple<Carrier, EndCase>> {};

TEST_P(LinkEnd, EndsTheConnectionWithItsReason) {
  const auto& [carrier, end] = GetParam();
  FakeService service;
  auto [client, link] = connect_ready(service, "host-a", carrier.bridge());
  EXPECT_EQ(client->link_is_direct(), carrier.direct);
  service.stop_listening();  // keep recovery from finding a service
  auto events = client->subscribe_connection();
  auto pending =
      std::async(std::launch::async, [&] { return client->request("wait", object_of({})); });
  // Waits until the request has reached the service. Ending the link sooner could have the call
  // refused as not ready instead of failing while pending.
  link->read_message();
  link->send_raw(end.last_bytes);
  link->close();

  auto outcome = pending.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(),
            std::string(end.reason) + "; operation result may be unknown");
  auto seen = events_until(events, ConnectionState::Disconnected);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().reason, end.reason);
  // The generation rises when the link ends, not when a new one is made: it is 2 here although no
  // second connection exists.
  EXPECT_EQ(seen.back().generation, 2u);
}

// Gives the whole encoded frame, header included, so a case can send it complete or cut it short.
// The 14 bytes kept for "inside_a_payload" stop before the end of the JSON text.
std::string frame_text(std::string_view json) {
  auto bytes = protocol::encode(
      0, protocol::frame_kind::data,
      protocol::ByteView(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  return std::string(bytes->begin(), bytes->end());
}

// Strings holding zero bytes are given their length, 3 or 9; without it they would stop at the
// first zero and be empty, which is the "between_frames" case. An end between frames is a plain
// close, while an end inside one is a failed read.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkEnd,
    ::testing::Combine(
        ::testing::Values(Carrier{"relayed", relay_bridge, false},
                          Carrier{"handed", handing_bridge, true}),
        ::testing::Values(
            EndCase{"between_frames", "", "core connection closed"},
            EndCase{"inside_a_header", std::string("\0\0\0", 3), "failed to fill whole buffer"},
            EndCase{"inside_a_payload", frame_text(R"({"jsonrpc":"2.0"})").substr(0, 14),
                    "failed to fill whole buffer"},
            EndCase{"other_version", frame_text(R"({"jsonrpc":"1.0","id":99,"result":1})"),
                    "invalid RPC version"},
            EndCase{"not_json", frame_text("{nope"), "malformed core RPC"},
            EndCase{"neither_reply_nor_notification", frame_text(R"({"jsonrpc":"2.0","id":-1})"),
                    "invalid RPC message"},
            EndCase{"oversized_header", std::string("\0\0\0\0\0\xff\xff\xff\x7f", 9),
                    "frame exceeds payload budget"})),
    [](const auto& info) {
      // Joins both names, as in "relayed_between_frames". Test names must be unique and may hold
      // only letters, digits and underscores.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST(CoreClient, NotificationsReachSubscribersOfTheirMethodAsWholeMessages) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto sessions = client->subscribe_methods({"session.updated"});
  auto others = client->subscribe_methods({"notice"});
  // A negative id beside a method is a notification, not a reply.
  link->send_text(R"({"jsonrpc":"2.0","id":-3,"method":"session.updated","params":{"n":1}})");
  auto message = sessions.recv_for(5s);
  ASSERT_TRUE(message);
  EXPECT_EQ(json::write(*message),
            R"({"jsonrpc":"2.0","id":-3,"method":"session.updated","params":{"n":1}})");
  // The message has already reached the other subscriber by now, so a short wait is enough to show
  // that it was not delivered here too.
  EXPECT_FALSE(others.recv_for(100ms));
}

// The subscriber's queue holds 64 messages. The 65th finds it full and ends the subscription, but
// the 64 already queued can still be read.
TEST(CoreClient, ASubscriberThatStopsReadingIsDroppedAtTheSixtyFifthMessage) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto lazy = client->subscribe_methods({"tick"});
  const int fd = lazy.wait_fd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(readable(fd, 0ms));
  for (int i = 0; i < 65; ++i) link->notify("tick", i);
  // The connection stays up: one call round trip proves the reader went on.
  auto call =
      std::async(std::launch::async, [&] { return client->request("ping", object_of({})); });
  // Messages arrive in the order sent, so once this reply comes back all 65 notifications have
  // been dealt with and the checks below need no waiting.
  link->reply(*link->read_message().find("id"), true);
  ASSERT_TRUE(call.get());
  EXPECT_TRUE(readable(fd, 0ms));
  int received = 0;
  while (lazy.try_recv()) ++received;
  EXPECT_EQ(received, 64);
  // Checked after draining: the queue has ended, and is not merely empty for the moment.
  EXPECT_TRUE(lazy.ended());
}

// Closing fails the pending call, sends a last Disconnected event, ends both kinds of subscription
// and drops the link. The client object can still be asked for its state afterwards.
TEST(CoreClient, RequestsOutsideReadyAreRefusedAndCloseIsFinal) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto events = client->subscribe_connection();
  auto notes = client->subscribe_methods({"x"});
  auto pending =
      std::async(std::launch::async, [&] { return client->request("wait", object_of({})); });
  link->read_message();

  client->close();
  auto outcome = pending.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "client closed; operation result may be unknown");
  auto seen = events_until(events, ConnectionState::Disconnected);
  EXPECT_EQ(seen.back().reason, "client closed");
  // Nothing may follow the last event, in particular no Connecting from an attempt to recover.
  EXPECT_FALSE(events.recv_for(100ms));
  EXPECT_TRUE(events.ended());
  EXPECT_TRUE(notes.ended());
  EXPECT_TRUE(link->ended());

  EXPECT_EQ(client->generation(), 2u);
  EXPECT_EQ(client->connection_state(), ConnectionState::Disconnected);
  EXPECT_EQ(client->request("x", object_of({})).error().message(), "core connection is not ready");
  // Has a message of its own: "not ready" may pass, whereas a closed client can't be brought back.
  EXPECT_EQ(client->reconnect().error().message(), "core client is closed");
}

TEST(CoreClient, AMissingExecutableFailsTheFirstConnection) {
  FakeService service;
  auto client = CoreClient::connect(service.dir / "no-such-program", service.dir);
  ASSERT_FALSE(client);
  // message() gives only the outermost context; render() adds the system's reason behind it.
  EXPECT_EQ(client.error().message(), "start core connection bridge");
  EXPECT_EQ(client.error().render(), "start core connection bridge: No such file or directory");
}

TEST(CoreClient, ReconnectOnAReadyClientReplacesTheBridge) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto events = client->subscribe_connection();
  // Runs on another thread because reconnect waits for the new link's hello, which this thread
  // answers below.
  auto again = std::async(std::launch::async, [&] { return client->reconnect(); });
  auto second = service.accept();
  ASSERT_TRUE(second);
  second->greet("host-a", "instance-2");
  ASSERT_TRUE(again.get());
  EXPECT_TRUE(link->ended());

  ASSERT_EQ(events.try_recv()->state, ConnectionState::Ready);  // the state when subscribing
  auto seen = events_until(events, ConnectionState::Ready);
  // All three events carry generation 2: it rises once as the old link ends, and the new link
  // becomes ready under that same number. The instance stays "instance-1" until the new hello
  // names "instance-2".
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (ConnectionEvent{2, ConnectionState::Disconnected, "instance-1",
                                      "connection replaced"}));
  EXPECT_EQ(seen[1], (ConnectionEvent{2, ConnectionState::Connecting, "instance-1", std::nullopt}));
  EXPECT_EQ(seen[2], (ConnectionEvent{2, ConnectionState::Ready, "instance-2", std::nullopt}));
}

// Takes fifteen real seconds. Only the lower bound is checked, so a slow machine can't fail it by
// being late.
TEST(CoreClient, AReplyAfterFifteenSecondsIsIgnoredAndTheCallReportsItUnconfirmed) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  const auto start = std::chrono::steady_clock::now();
  auto call = std::async(std::launch::async,
                         [&] { return client->request("session.stop", object_of({})); });
  auto request = link->read_message();
  auto outcome = call.get();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 15s);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(
      outcome.error().message(),
      "core call session.stop was not confirmed; query the original operation before retrying");
  link->reply(*request.find("id"), true);  // late: nobody waits any more
  auto next =
      std::async(std::launch::async, [&] { return client->request("ping", object_of({})); });
  // A second call on the same link shows that the late reply neither broke the connection nor was
  // taken for this call's answer.
  link->reply(*link->read_message().find("id"), "pong");
  EXPECT_EQ(next.get().value(), json::Value("pong"));
}

TEST(CoreClient, ASubscriberDuringAHandshakeSeesConnectingThenReadyAndOnlyHelloIsSent) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  auto again = std::async(std::launch::async, [&] { return client->reconnect(); });
  auto second = service.accept();
  ASSERT_TRUE(second);
  auto hello = second->read_message();  // the client now waits for its answer
  // Subscribing before the hello is answered catches the client in mid-handshake, which makes
  // Connecting the state reported first.
  auto events = client->subscribe_connection();
  EXPECT_EQ(events.try_recv()->state, ConnectionState::Connecting);
  EXPECT_EQ(client->request("x.y", object_of({})).error().message(),
            "core connection is not ready");
  EXPECT_FALSE(second->read(200ms)) << "only hello travels while connecting";
  second->reply(*hello.find("id"), object_of({{"protocol_version", 1},
                                              {"host_id", "host-a"},
                                              {"core_instance_id", "instance-2"}}));
  ASSERT_TRUE(again.get());
  auto ready = events.recv_for(5s);
  ASSERT_TRUE(ready);
  EXPECT_EQ(*ready, (ConnectionEvent{2, ConnectionState::Ready, "instance-2", std::nullopt}));
}

// The two kinds of subscription are counted apart: 32 of each fit side by side, and the next of
// either kind is refused by a queue that has ended, not by an error.
TEST(CoreClient, TheThirtyThirdSubscriberGetsAnEndedQueue) {
  FakeService service;
  auto [client, link] = connect_ready(service);
  std::vector<Receiver<json::Value>> notes;
  std::vector<Receiver<ConnectionEvent>> changes;
  for (int i = 0; i < 32; ++i) {
    notes.push_back(client->subscribe_methods({"tick"}));
    changes.push_back(client->subscribe_connection());
  }
  auto late_notes = client->subscribe_methods({"tick"});
  EXPECT_TRUE(late_notes.ended());
  auto late_changes = client->subscribe_connection();
  // Even a refused subscriber learns the present state before its queue ends, so the event must be
  // taken before ended() is asked.
  EXPECT_EQ(late_changes.try_recv()->state, ConnectionState::Ready);
  EXPECT_TRUE(late_changes.ended());
  // A subscriber whose receiver is gone makes room again.
  notes.pop_back();
  // Removing the last receiver destroyed it, so 31 remain and this subscription takes the 32nd
  // place.
  EXPECT_FALSE(client->subscribe_methods({"tick"}).ended());
}

}  // namespace
}  // namespace tarv::client
