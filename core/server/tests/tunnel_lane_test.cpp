#include "phone_link/tunnel_lane.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "tarv/json/json.hpp"

namespace tarv::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A lane on a real loopback TCP server, with the connection's outgoing
// queues read back as the client would receive them.
class TunnelLaneTest : public testing::Test {
 protected:
  asio::io_context io;
  std::shared_ptr<Out> out = std::make_shared<Out>(io.get_executor());

  std::vector<protocol::Frame> drain() {
    std::vector<protocol::Frame> all;
    std::vector<protocol::Frame> some;
    std::vector<std::uint8_t> unsent;
    while (out->take(some, unsent, 1 << 20)) {
      for (auto& f : some) all.push_back(std::move(f));
      some.clear();
      if (out->on_space_freed) out->on_space_freed();
    }
    return all;
  }

  // Runs the loop until `done`, draining the queues. The limit only ends a
  // test that would otherwise hang: a loaded machine may run the loop
  // seldom, so nothing here may depend on how soon `done` comes.
  std::vector<protocol::Frame> run_until(
      const std::function<bool(const std::vector<protocol::Frame>&)>& done,
      std::chrono::milliseconds limit = 60s) {
    std::vector<protocol::Frame> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      io.run_for(10ms);
      for (auto& f : drain()) got.push_back(std::move(f));
      if (done(got)) break;
    }
    return got;
  }

  static std::string text_of(const protocol::Frame& f) {
    return std::string(f.payload.begin(), f.payload.end());
  }

  static std::size_t data_bytes(const std::vector<protocol::Frame>& frames) {
    std::size_t n = 0;
    for (const auto& f : frames)
      if (f.channel == 7 && f.kind == protocol::frame_kind::data) n += f.payload.size();
    return n;
  }
};

TEST_F(TunnelLaneTest, NothingListeningAnswersConnectFailed) {
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const auto port = probe.local_endpoint().port();
  probe.close();
  auto lane = TunnelLane::start(io.get_executor(), port, 7, json::Value(5), out);
  auto got = run_until([](const auto& f) { return !f.empty(); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].channel, 0u);
  EXPECT_NE(text_of(got[0]).find("remote_tunnel_connect_failed"), std::string::npos);
  run_until([&](const auto&) { return lane->finished(); });
  EXPECT_TRUE(lane->finished());
}

TEST_F(TunnelLaneTest, CreditBoundsWhatReachesTheClientThenEof) {
  tcp::acceptor server(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  auto lane =
      TunnelLane::start(io.get_executor(), server.local_endpoint().port(), 7, json::Value(5), out);
  tcp::socket peer(io);
  // The lane's connection completes in the kernel before our accept's
  // handler runs: writing to the peer waits for that handler.
  bool accepted = false;
  server.async_accept(peer, [&](boost::system::error_code) { accepted = true; });
  const std::string body(300'000, 'z');
  auto got = run_until([&](const auto& f) { return accepted && !f.empty(); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(text_of(got[0]), R"({"jsonrpc":"2.0","id":5,"result":{"channel":7}})");
  bool written = false;
  asio::async_write(peer, asio::buffer(body),
                    [&](boost::system::error_code, std::size_t) { written = true; });
  got = run_until([](const auto& f) { return data_bytes(f) >= TunnelLane::initial_credit; });
  io.run_for(200ms);
  for (auto& f : drain()) got.push_back(std::move(f));
  EXPECT_EQ(data_bytes(got), TunnelLane::initial_credit);
  for (const auto& f : got) EXPECT_LE(f.payload.size(), TunnelLane::frame_bytes);

  ASSERT_TRUE(lane->credit(100'000));
  std::vector<protocol::Frame> rest;
  // Only bounds a failure: a sanitized build on a busy machine took over 5 s.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool shut = false;
  while (std::chrono::steady_clock::now() < deadline &&
         (rest.empty() || rest.back().kind != protocol::frame_kind::close)) {
    io.run_for(10ms);
    for (auto& f : drain()) rest.push_back(std::move(f));
    if (written && !shut) {
      peer.shutdown(tcp::socket::shutdown_send);
      shut = true;
    }
  }
  EXPECT_EQ(data_bytes(got) + data_bytes(rest), body.size());
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(text_of(rest.back()), R"({"reason":"eof"})");
}

TEST_F(TunnelLaneTest, CreditUpToOneMebibyteOnly) {
  tcp::acceptor server(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  auto lane =
      TunnelLane::start(io.get_executor(), server.local_endpoint().port(), 7, json::Value(5), out);
  EXPECT_TRUE(lane->credit(TunnelLane::max_credit - TunnelLane::initial_credit));
  auto over = lane->credit(1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "invalid_credit");
}

TEST_F(TunnelLaneTest, ServerOnIpv6LoopbackOnlyIsReached) {
  boost::system::error_code ec;
  tcp::acceptor server(io);
  server.open(tcp::v6(), ec);
  if (ec) GTEST_SKIP() << "no IPv6 here";
  server.set_option(asio::ip::v6_only(true));
  server.bind(tcp::endpoint(asio::ip::address_v6::loopback(), 0), ec);
  if (ec) GTEST_SKIP() << "no ::1 here";
  server.listen();
  tcp::socket peer(io);
  server.async_accept(peer, [](boost::system::error_code) {});
  auto lane =
      TunnelLane::start(io.get_executor(), server.local_endpoint().port(), 7, json::Value(1), out);
  auto got = run_until([](const auto& f) { return !f.empty(); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(text_of(got[0]).find(R"("result":{"channel":7})"), std::string::npos);
}

TEST_F(TunnelLaneTest, ClientCloseWritesQueuedDataThenShutsDown) {
  tcp::acceptor server(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  tcp::socket peer(io);
  bool accepted = false;
  server.async_accept(peer, [&](boost::system::error_code) { accepted = true; });
  auto lane =
      TunnelLane::start(io.get_executor(), server.local_endpoint().port(), 7, json::Value(5), out);
  const std::string hello = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_EQ(lane->push({7, protocol::frame_kind::data, protocol::Bytes()}),
            TunnelLane::Push::queued);
  ASSERT_EQ(
      lane->push({7, protocol::frame_kind::data, protocol::Bytes(hello.begin(), hello.end())}),
      TunnelLane::Push::queued);
  ASSERT_EQ(lane->push({7, protocol::frame_kind::close, protocol::Bytes()}),
            TunnelLane::Push::queued);
  lane->detach();
  lane.reset();
  run_until([&](const auto&) { return accepted; });
  std::string received;
  std::array<char, 256> buf{};
  boost::system::error_code ec;
  // The lane writes from this thread's loop: reading must never block it.
  peer.non_blocking(true);
  // A lane that never ends must fail the test, not hang it.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    io.run_for(10ms);
    std::size_t n = peer.read_some(asio::buffer(buf), ec);
    received.append(buf.data(), n);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) break;
  }
  EXPECT_EQ(ec, asio::error::eof);
  EXPECT_EQ(received, hello);
  for (const auto& f : drain()) EXPECT_NE(f.kind, protocol::frame_kind::close);
}

TEST_F(TunnelLaneTest, FullQueueIsReportedNotWaitedFor) {
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  auto lane =
      TunnelLane::start(io.get_executor(), probe.local_endpoint().port(), 7, json::Value(5), out);
  for (std::size_t i = 0; i < TunnelLane::queue_capacity; ++i)
    ASSERT_EQ(lane->push({7, protocol::frame_kind::data, protocol::Bytes(1, 'a')}),
              TunnelLane::Push::queued);
  EXPECT_EQ(lane->push({7, protocol::frame_kind::data, protocol::Bytes(1, 'a')}),
            TunnelLane::Push::full);
}

}  // namespace
}  // namespace tarv::server
