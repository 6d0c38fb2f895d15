// A bridge that hands its connection over: after the hello the client reads
// and writes the service's socket itself, a frame cut by the hand-over is
// read on, keys and output keep their order, the bridge's end is still the
// connection's end, and a bridge that cannot or will not hand over copies
// on as before.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "fake_service.hpp"
#include "tarv/client/core_client.hpp"

namespace tarv::client {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using protocol::Frame;
namespace kind = protocol::frame_kind;

std::string encoded(const Frame& frame) {
  auto bytes = protocol::encode(frame);
  return {bytes->begin(), bytes->end()};
}

std::string hello_reply(const json::Value& id) {
  return R"({"jsonrpc":"2.0","id":)" + json::write(id) +
         R"(,"result":{"protocol_version":1,"host_id":"host-a","core_instance_id":"instance-1"}})";
}

Frame text_frame(std::string_view text) {
  return Frame{0, kind::data, protocol::Bytes(text.begin(), text.end())};
}

std::string where_output_goes(pid_t pid) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/1", ec).string();
}

TEST(HandedLink, AfterTheHelloTheClientSpeaksToTheServiceSocketItself) {
  FakeService service;
  auto [client, link] = connect_ready(service, "host-a", handing_bridge());
  EXPECT_TRUE(client->link_is_direct());
  // The bridge is still there, and copies nothing: its output is closed
  // (just after it sent the socket, so perhaps a moment after we have it).
  auto bridges = bridges_in(service.dir);
  ASSERT_EQ(bridges.size(), 1u);
  const pid_t bridge = bridges.front();
  EXPECT_TRUE(eventually([&] { return where_output_goes(bridge) == "/dev/null"; }, 30s))
      << where_output_goes(bridge);

  auto call = std::async(std::launch::async, [&] {
    return client->request("core.status", json::Value(json::Object{}));
  });
  auto request = link->read_message();
  EXPECT_EQ(request.find("method")->as_string(), "core.status");
  link->reply(*request.find("id"), "fine");
  EXPECT_EQ(call.get().value(), json::Value("fine"));
}

TEST(HandedLink, AFrameCutByTheHandOverIsReadOnFromTheSocket) {
  FakeService service;
  auto connecting = std::async(std::launch::async,
                               [&] { return CoreClient::connect(handing_bridge(), service.dir); });
  auto link = service.accept();
  ASSERT_TRUE(link);
  auto hello = link->read_message();
  // The answer and the first bytes of a notification in one write: the
  // bridge copies them together, and the rest only comes once the socket
  // has changed hands.
  const std::string note =
      encoded(text_frame(R"({"jsonrpc":"2.0","method":"session.updated","params":{"n":1}})"));
  link->send_raw(encoded(text_frame(hello_reply(*hello.find("id")))) + note.substr(0, 12));
  auto connected = connecting.get();
  ASSERT_TRUE(connected) << connected.error().render();
  auto client = *connected;
  ASSERT_TRUE(client->link_is_direct());
  auto updates = client->subscribe_methods({"session.updated"});
  link->send_raw(note.substr(12));
  auto message = updates.recv_for(5s);
  ASSERT_TRUE(message);
  EXPECT_EQ(json::write(*message->find("params")), R"({"n":1})");
  EXPECT_EQ(client->connection_state(), ConnectionState::Ready);
}

TEST(HandedLink, ABridgeThatDeclinesAndOneThatNeverOffersCopyOn) {
  for (const auto& bridge : {refusing_bridge(), relay_bridge()}) {
    SCOPED_TRACE(bridge.filename().string());
    FakeService service;
    auto [client, link] = connect_ready(service, "host-a", bridge);
    EXPECT_FALSE(client->link_is_direct());
    auto call = std::async(std::launch::async,
                           [&] { return client->request("x.y", json::Value(json::Object{})); });
    auto request = link->read_message();
    link->reply(*request.find("id"), 7);
    EXPECT_EQ(call.get().value(), json::Value(7));
  }
}

// Keys one at a time, each answered by its echo before the next: 10,000
// round trips, a long paste among them (which goes through the writer
// thread), all in order both ways.
TEST(HandedLink, TenThousandKeysAndEchoesKeepTheirOrder) {
  FakeService service;
  auto c = connect_ready(service, "host-a", handing_bridge());
  ASSERT_TRUE(c.client->link_is_direct());
  auto attaching =
      std::async(std::launch::async, [&] { return c.client->attach("L1", 80, 24, false); });
  auto request = c.link->read_message();
  json::Object attached;
  attached.set("channel", 9);
  attached.set("launch_id", "L1");
  attached.set("cols", 80);
  attached.set("rows", 24);
  attached.set("rebuild_bytes", 0);
  c.link->reply(*request.find("id"), json::Value(std::move(attached)));
  auto stream = attaching.get();
  ASSERT_TRUE(stream) << stream.error().render();

  for (int i = 0; i < 10'000; ++i) {
    std::string key = std::to_string(i) + ";";
    if (i % 2'500 == 1'000) key += std::string(12'000, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(c.client->input(
        stream->handle,
        protocol::ByteView(reinterpret_cast<const std::uint8_t*>(key.data()), key.size())));
    std::string typed;
    while (typed.size() < key.size()) {
      auto frame = c.link->read();
      ASSERT_TRUE(frame) << "key " << i;
      ASSERT_EQ(frame->channel, 9u);
      ASSERT_EQ(frame->kind, kind::data);
      typed += text_of(frame->payload);
    }
    ASSERT_EQ(typed, key) << "key " << i;
    c.link->send(Frame{9, kind::data, protocol::Bytes(key.begin(), key.end())});
    std::string echoed;
    while (echoed.size() < key.size()) {
      auto event = stream->events.recv_for(5s);
      ASSERT_TRUE(event) << "echo " << i;
      auto* out = std::get_if<stream_event::Output>(&*event);
      ASSERT_TRUE(out) << "echo " << i;
      echoed.append(out->bytes.begin(), out->bytes.end());
    }
    ASSERT_EQ(echoed, key) << "echo " << i;
  }
  EXPECT_EQ(c.client->connection_state(), ConnectionState::Ready);
  EXPECT_TRUE(c.client->link_is_direct());
}

TEST(HandedLink, ClosingTheClientEndsTheServicesConnectionAndTheBridge) {
  FakeService service;
  auto [client, link] = connect_ready(service, "host-a", handing_bridge());
  ASSERT_TRUE(client->link_is_direct());
  client->close();
  EXPECT_TRUE(link->ended());
  EXPECT_TRUE(eventually([&] { return bridges_in(service.dir).empty(); }));
}

// Who carries the bytes changes nothing about a bridge that ends: the
// connection ends with it, and recovery starts a new one by itself.
class BridgeEnd : public ::testing::TestWithParam<bool> {};

TEST_P(BridgeEnd, EndsTheConnectionAndRecoveryConnectsAgain) {
  const bool handing = GetParam();
  FakeService service;
  auto [client, link] =
      connect_ready(service, "host-a", handing ? handing_bridge() : relay_bridge());
  ASSERT_EQ(client->link_is_direct(), handing);
  auto events = client->subscribe_connection();
  auto bridges = bridges_in(service.dir);
  ASSERT_EQ(bridges.size(), 1u);
  ::kill(bridges.front(), SIGKILL);

  auto down = events_until(events, ConnectionState::Disconnected);
  ASSERT_FALSE(down.empty());
  EXPECT_EQ(down.back().reason, "core connection closed");
  EXPECT_EQ(down.back().generation, 2u);
  // The service's side of the lost connection ends too.
  EXPECT_TRUE(link->ended());

  auto again = service.accept();
  ASSERT_TRUE(again) << "recovery started no new bridge";
  again->greet();
  auto up = events_until(events, ConnectionState::Ready);
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up.back().state, ConnectionState::Ready);
  EXPECT_EQ(up.back().generation, 3u);
  EXPECT_EQ(client->link_is_direct(), handing);
}

INSTANTIATE_TEST_SUITE_P(Carriers, BridgeEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "handed" : "relayed"; });

}  // namespace
}  // namespace tarv::client
