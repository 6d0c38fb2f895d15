// The reading lent to another loop while a key's echo is on its way: that
// loop reads the service's socket itself, the reader thread leaves it
// alone for the window and takes it back when the window passes; whichever
// of them reads, every frame is handed on once and in order, replies and
// notifications included, and the connection's end is still reported.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fake_service.hpp"
#include "tarv/client/core_client.hpp"

namespace tarv::client {
namespace {

using namespace std::chrono_literals;
using protocol::Frame;
namespace kind = protocol::frame_kind;

struct Attached {
  Connected c;
  TerminalStream stream;
};

Attached attach_direct(FakeService& service) {
  auto c = connect_ready(service, "host-a", handing_bridge());
  EXPECT_TRUE(c.client->link_is_direct());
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
  EXPECT_TRUE(stream) << stream.error().render();
  return Attached{std::move(c), std::move(*stream)};
}

Frame output(std::string_view text) {
  return Frame{9, kind::data, protocol::Bytes(text.begin(), text.end())};
}

bool polls_readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, int(timeout.count())) > 0;
}

std::string output_of(const StreamEvent& event) {
  auto* out = std::get_if<stream_event::Output>(&event);
  return out ? std::string(out->bytes.begin(), out->bytes.end()) : std::string("<not output>");
}

TEST(LentReading, WhileLentTheLoopReadsAndTheReaderLeavesTheSocketAlone) {
  FakeService service;
  auto a = attach_direct(service);
  const auto generation = a.c.client->lend_reading(60s);
  ASSERT_EQ(generation, a.c.client->generation());
  const int fd = a.c.client->reading_fd(*generation);
  ASSERT_GE(fd, 0);
  a.c.link->send(output("echo-1"));
  ASSERT_TRUE(polls_readable(fd, 5s));
  // Nobody but this loop takes it: the reader thread waits out the window.
  EXPECT_FALSE(a.stream.events.recv_for(100ms));
  // Handed on by the turn itself, on this thread (a turn may find the
  // reader thread still leaving one it began before the lending).
  std::optional<StreamEvent> event;
  ASSERT_TRUE(eventually([&] {
    EXPECT_TRUE(a.c.client->read_turn(*generation));
    event = a.stream.events.try_recv();
    return event.has_value();
  }));
  EXPECT_EQ(output_of(*event), "echo-1");
  EXPECT_FALSE(polls_readable(fd, 0ms));
  ::close(fd);
}

TEST(LentReading, AWindowThatPassesGivesTheReadingBackToTheReader) {
  FakeService service;
  auto a = attach_direct(service);
  ASSERT_TRUE(a.c.client->lend_reading(30ms));
  a.c.link->send(output("left-unread"));
  auto event = a.stream.events.recv_for(5s);
  ASSERT_TRUE(event);
  EXPECT_EQ(output_of(*event), "left-unread");
  // The window over, a turn reads nothing and says to stop polling.
  EXPECT_TRUE(eventually([&] { return !a.c.client->read_turn(a.c.client->generation()); }));
}

// Output, replies and notifications while the loop and the reader thread
// take turns as fast as they can: everything once, in order.
TEST(LentReading, TurnsByBothReadersHandEveryFrameOnInOrder) {
  FakeService service;
  auto a = attach_direct(service);
  auto& client = *a.c.client;
  const auto generation = client.generation();
  const int fd = client.reading_fd(generation);
  ASSERT_GE(fd, 0);
  auto notes = client.subscribe_methods({"session.updated"});

  std::atomic<bool> done{false};
  std::thread loop([&] {
    int round = 0;
    while (!done.load()) {
      // Windows of all lengths, some of them passing, so that the reading
      // changes hands in every state of the stream.
      if (++round % 3 != 0) (void)client.lend_reading(std::chrono::milliseconds(round % 4));
      if (polls_readable(fd, 1ms)) (void)client.read_turn(generation);
    }
  });

  std::vector<std::string> pieces;
  std::string sent;
  for (int i = 0; i < 20'000; ++i) {
    std::string piece = std::to_string(i) + ";";
    if (i % 997 == 0) piece += std::string(9'000, static_cast<char>('a' + i % 26));
    sent += piece;
    pieces.push_back(std::move(piece));
  }
  std::thread service_side([&] {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const auto bytes = protocol::encode(output(pieces[i]));
      const std::string raw(bytes->begin(), bytes->end());
      // Some frames cut in two writes, so a turn may end inside a frame.
      if (i % 7 == 0) {
        a.c.link->send_raw(raw.substr(0, raw.size() / 2));
        a.c.link->send_raw(raw.substr(raw.size() / 2));
      } else {
        a.c.link->send_raw(raw);
      }
      if (i % 1'000 == 0) a.c.link->notify("session.updated", json::Value(int(i)));
    }
  });

  std::string received;
  std::string lost;
  while (received.size() < sent.size()) {
    auto event = a.stream.events.recv_for(5s);
    if (!event) {
      lost = "no output after " + std::to_string(received.size()) + " bytes";
      break;
    }
    received += output_of(*event);
  }
  service_side.join();
  for (int i = 0; i < 20'000; i += 1'000) {
    auto note = notes.recv_for(5s);
    ASSERT_TRUE(note) << i;
    EXPECT_EQ(json::write(*note->find("params")), std::to_string(i));
  }
  // A call answered after all that still finds its caller.
  auto call = std::async(std::launch::async, [&] {
    return client.request("core.status", json::Value(json::Object{}));
  });
  auto request = a.c.link->read_message();
  a.c.link->reply(*request.find("id"), "fine");
  EXPECT_EQ(call.get().value(), json::Value("fine"));
  done = true;
  loop.join();
  ::close(fd);
  ASSERT_TRUE(lost.empty()) << lost;
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "output reordered or changed";
  EXPECT_EQ(client.connection_state(), ConnectionState::Ready);
}

TEST(LentReading, TheBridgesEndDuringAWindowStillEndsTheConnection) {
  FakeService service;
  auto a = attach_direct(service);
  auto events = a.c.client->subscribe_connection();
  const auto generation = a.c.client->lend_reading(60s);
  ASSERT_TRUE(generation);
  auto bridges = bridges_in(service.dir);
  ASSERT_EQ(bridges.size(), 1u);
  ::kill(bridges.front(), SIGKILL);
  auto down = events_until(events, ConnectionState::Disconnected);
  ASSERT_FALSE(down.empty());
  EXPECT_EQ(down.back().reason, "core connection closed");
  EXPECT_FALSE(a.c.client->read_turn(*generation));
  EXPECT_EQ(a.c.client->reading_fd(*generation), -1);
}

TEST(LentReading, AConnectionThroughTheBridgesPipesLendsNothing) {
  FakeService service;
  auto c = connect_ready(service, "host-a", relay_bridge());
  ASSERT_FALSE(c.client->link_is_direct());
  EXPECT_FALSE(c.client->lend_reading(60s));
  EXPECT_EQ(c.client->reading_fd(c.client->generation()), -1);
  EXPECT_FALSE(c.client->read_turn(c.client->generation()));
}

}  // namespace
}  // namespace tarv::client
