// Terminal streams on the client: attach, frames held before the attach
// reply, what a view sends, overflow, channel reuse and teardown.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "fake_service.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/protocol/stream_payloads.hpp"

namespace tarv::client {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using protocol::Frame;
namespace kind = protocol::frame_kind;

// Copies the text's bytes as they are into a data frame, with no terminator or length, so a test
// can count payload bytes straight from the literal.
Frame output(std::uint32_t channel, std::string_view text) {
  return Frame{channel, kind::data, protocol::Bytes(text.begin(), text.end())};
}

// The reply to an attach. `launch` is separate from the id that attach_with requests, so a test
// can answer for a different launch; the rebuild_bytes of 5 is what the replay test expects to
// find on the stream.
json::Value attach_result(std::uint32_t channel, std::string launch = "L1") {
  json::Object o;
  o.set("channel", channel);
  o.set("launch_id", std::move(launch));
  o.set("cols", 80);
  o.set("rows", 24);
  o.set("rebuild_bytes", 5);
  return json::Value(std::move(o));
}

// Attaches launch "L1"; the service sends `early` on the channel before it
// answers, as a busy service does when output races the reply.
Result<TerminalStream> attach_with(Connected& c, std::uint32_t channel,
                                   const std::vector<Frame>& early = {},
                                   std::string reply_launch = "L1") {
  // attach blocks until its reply arrives, so it runs on a second thread while this one plays the
  // service. The lambda borrows `c`, which is fine because get() below waits for it to finish.
  auto attaching =
      std::async(std::launch::async, [&] { return c.client->attach("L1", 80, 24, false); });
  auto request = c.link->read_message();
  // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
  EXPECT_EQ(request.find("method")->as_string(), "terminal.attach");
  // A view on the service's own socket asks for a direct path as well.
  EXPECT_EQ(json::write(*request.find("params")),
            c.client->link_is_direct()
                ? R"({"launch_id":"L1","cols":80,"rows":24,"observe":false,"direct":true})"
                : R"({"launch_id":"L1","cols":80,"rows":24,"observe":false})");
  // Sent on the same link ahead of the reply, so the client meets these frames while it has no
  // stream for the channel yet.
  for (const auto& f : early) c.link->send(f);
  c.link->reply(*request.find("id"), attach_result(channel, std::move(reply_launch)));
  return attaching.get();
}

// std::get throws if the event is of another kind, so a Size or Closed arriving where output is
// due fails the test at that point.
std::string output_text(const StreamEvent& event) {
  const auto& bytes = std::get<stream_event::Output>(event).bytes;
  return {bytes.begin(), bytes.end()};
}

// Each dimension is checked separately. Both calls run on the test's own thread with nobody
// answering, so they return only because the size check comes before the request.
TEST(TerminalStream, AZeroSizeFailsBeforeAnythingIsSent) {
  FakeService service;
  auto c = connect_ready(service);
  EXPECT_EQ(c.client->attach("L1", 0, 24, false).error().message(),
            "terminal size must be nonzero");
  EXPECT_EQ(c.client->attach("L1", 80, 0, false).error().message(),
            "terminal size must be nonzero");
  EXPECT_FALSE(c.link->read(200ms));
}

TEST(TerminalStream, FramesBeforeTheAttachReplyAreReplayedFirstInOrder) {
  FakeService service;
  auto c = connect_ready(service);
  // Size payloads are two little-endian 16-bit numbers, columns then rows: {100, 0, 40, 0} is 100
  // by 40. Placed between two outputs, it shows that held events of different kinds keep their
  // order.
  auto stream = attach_with(
      c, 7, {output(7, "hello"), Frame{7, kind::size, {100, 0, 40, 0}}, output(7, " world")});
  ASSERT_TRUE(stream) << stream.error().render();
  EXPECT_EQ(stream->rebuild_bytes, 5u);
  EXPECT_EQ(stream->launch_id, "L1");
  EXPECT_NE(stream->handle, 0u);

  // attach has already returned, so this frame takes the live path and must still come after all
  // that was held.
  c.link->send(output(7, "live"));
  auto first = stream->events.recv_for(5s);
  ASSERT_TRUE(first);
  EXPECT_EQ(output_text(*first), "hello");
  EXPECT_EQ(std::get<stream_event::Size>(*stream->events.recv_for(5s)),
            (stream_event::Size{100, 40}));
  // Output the view has not read yet may take the next output in: the
  // held frame and the live one come as one or two events, in order.
  std::string rest;
  // Counts bytes instead of events, because the 6 bytes of " world" and the 4 of "live" may come
  // joined or apart. A missing piece ends the loop through the assertion after 5 seconds.
  while (rest.size() < std::string_view(" worldlive").size()) {
    auto next = stream->events.recv_for(5s);
    ASSERT_TRUE(next) << rest;
    rest += output_text(*next);
  }
  EXPECT_EQ(rest, " worldlive");
  // Handing the held frames to the stream must also give back their share of the budget for
  // unclaimed channels, or later attaches would run out of it.
  auto held = c.client->unclaimed_streams();
  EXPECT_EQ(held.bytes, 0u);
  EXPECT_EQ(held.output_bytes, 0u);
  EXPECT_EQ(held.channels, 0u);
}

TEST(TerminalStream, AHeldCloseEndsTheStreamAfterItsEventsAndLaterFramesAreDropped) {
  FakeService service;
  auto c = connect_ready(service);
  auto stream = attach_with(c, 9, {output(9, "bye"), protocol::close_frame(9, "exited")});
  ASSERT_TRUE(stream);
  // The channel is finished by now. The frame must neither reach the view nor count as a protocol
  // error.
  c.link->send(output(9, "too late"));
  EXPECT_EQ(output_text(*stream->events.recv_for(5s)), "bye");
  auto closed = stream->events.recv_for(5s);
  ASSERT_TRUE(closed);
  // For a close sent by the service, the reason is the frame's whole JSON payload as text, not
  // just the word inside it.
  EXPECT_EQ(std::get<stream_event::Closed>(*closed).reason, R"({"reason":"exited"})");
  // Starts at the value the test does not want, so `ended` can only have been written by recv_for.
  // It tells a finished queue from one that is merely silent.
  Wait how = Wait::timeout;
  EXPECT_FALSE(stream->events.recv_for(2s, &how));
  EXPECT_EQ(how, Wait::ended);
  EXPECT_EQ(c.client->focus(stream->handle, true).error().message(),
            "terminal is no longer attached");
}

TEST(TerminalStream, SixteenHeldChannelsTakeMoreFramesButNotASeventeenth) {
  FakeService service;
  auto c = connect_ready(service);
  auto events = c.client->subscribe_connection();
  // No attach is under way for any of these channels, so the client has to hold each frame as
  // unclaimed.
  for (std::uint32_t channel = 1; channel <= 16; ++channel) c.link->send(output(channel, "x"));
  c.link->send(output(3, "more for a held channel"));
  ASSERT_TRUE(eventually([&] { return c.client->unclaimed_streams().channels == 16; }));
  // Sixteen single bytes plus the 23 of the longer text. The extra frame raises the byte count but
  // takes no new channel slot.
  ASSERT_TRUE(eventually([&] { return c.client->unclaimed_streams().bytes == 16 + 23; }));
  EXPECT_EQ(c.client->connection_state(), ConnectionState::Ready);

  service.stop_listening();
  // A single byte is enough: the limit crossed here is the number of channels, not the amount of
  // data.
  c.link->send(output(17, "x"));
  auto seen = events_until(events, ConnectionState::Disconnected);
  EXPECT_EQ(seen.back().reason, "unclaimed terminal stream exceeded reconstruction budget");
}

TEST(TerminalStream, TheSixtyFifthHeldEventOfAChannelEndsTheConnection) {
  FakeService service;
  auto c = connect_ready(service);
  service.stop_listening();
  // Subscribed before the frames go out, so the loss of the connection cannot come before the
  // subscription.
  auto events = c.client->subscribe_connection();
  // Just 65 bytes in all, so it is the number of events that overflows. Held output is counted
  // frame by frame here, unlike the output in an attached view's queue, which joins up.
  for (int i = 0; i < 65; ++i) c.link->send(output(4, "x"));
  auto seen = events_until(events, ConnectionState::Disconnected);
  EXPECT_EQ(seen.back().reason, "unclaimed terminal event queue overflowed");
}

// A program writing small pieces fills the view's queue by the byte, not
// by the piece: output the view has not read yet takes the next in.
TEST(TerminalStream, SmallPiecesJoinTheOutputTheViewHasNotRead) {
  FakeService service;
  auto c = connect_ready(service);
  auto stream = attach_with(c, 5);
  ASSERT_TRUE(stream);
  std::string sent;
  // Three times as many pieces as the queue has places, with nothing read meanwhile: one place per
  // piece would overflow it.
  for (std::size_t i = 0; i < 3 * stream_queue_capacity; ++i) {
    // The number makes each piece different, so a lost, repeated or swapped piece shows in the
    // final comparison.
    const std::string piece = "line " + std::to_string(i) + "\r\n";
    sent += piece;
    c.link->send(output(5, piece));
  }
  // Marks the end of the pieces for the reading loop. It also separates outputs: "after" must
  // arrive as an event of its own and not join the text from before the resize.
  c.link->send(Frame{5, kind::size, protocol::Bytes{100, 0, 30, 0}});
  c.link->send(output(5, "after"));
  std::string seen;
  bool sized = false;
  while (!sized) {
    auto e = stream->events.recv_for(5s);
    ASSERT_TRUE(e);
    if (std::holds_alternative<stream_event::Size>(*e))
      sized = true;
    else
      seen += output_text(*e);
  }
  EXPECT_EQ(seen, sent);
  auto after = stream->events.recv_for(5s);
  ASSERT_TRUE(after);
  EXPECT_EQ(output_text(*after), "after");
  EXPECT_FALSE(c.client->take_stream_overflow(stream->handle));
}

TEST(TerminalStream, AViewThatStopsReadingLosesOnlyItsStream) {
  FakeService service;
  auto c = connect_ready(service);
  auto stream = attach_with(c, 5);
  ASSERT_TRUE(stream);
  // Full frames: four of them make one queued event.
  const std::string full(protocol::max_stream_data, 'o');
  // 4 * stream_queue_capacity full frames fill the queue exactly, and the one extra frame
  // overflows it.
  for (std::size_t i = 0; i < 4 * stream_queue_capacity + 1; ++i) c.link->send(output(5, full));

  // The client gives the stream up by telling the service to detach. Waiting for that frame first
  // means the overflow has been handled before the state is checked below.
  auto told = c.link->read(5s);
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, protocol::detach_frame(5));
  EXPECT_EQ(c.client->connection_state(), ConnectionState::Ready);
  // Taking the overflow mark clears it, so the second call reports false and an overflow is told
  // once.
  EXPECT_TRUE(c.client->take_stream_overflow(stream->handle));
  EXPECT_FALSE(c.client->take_stream_overflow(stream->handle));

  int outputs = 0;
  // try_recv is enough because nothing more will be queued. What was accepted before the overflow
  // stays readable, and then the queue ends without a Closed event.
  while (auto e = stream->events.try_recv()) {
    EXPECT_TRUE(std::holds_alternative<stream_event::Output>(*e));
    ++outputs;
  }
  EXPECT_EQ(outputs, static_cast<int>(stream_queue_capacity));
  EXPECT_TRUE(stream->events.ended());
}

TEST(TerminalStream, WhatAViewSendsReachesTheServiceAsFrames) {
  FakeService service;
  auto c = connect_ready(service);
  auto stream = attach_with(c, 6);
  ASSERT_TRUE(stream);
  const std::uint32_t h = stream->handle;

  // Input is cut into frames of at most 16,384 bytes: 40,000 = 16,384 + 16,384 + 7,232.
  const std::string typed(40'000, 'k');
  ASSERT_TRUE(c.client->input(
      h, protocol::ByteView(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size())));
  for (std::size_t expected : {16'384u, 16'384u, 7'232u}) {
    auto f = c.link->read();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->channel, 6u);
    EXPECT_EQ(f->kind, kind::data);
    EXPECT_EQ(f->payload.size(), expected);
  }
  ASSERT_TRUE(c.client->input(h, protocol::ByteView()));  // nothing to send

  // Credit travels as a little-endian 32-bit number: 65,536 is 0x00010000, hence {0, 0, 1, 0}.
  // That the next frame read is this one also shows the empty input sent nothing.
  ASSERT_TRUE(c.client->credit(h, 65'536));
  EXPECT_EQ(*c.link->read(), (Frame{6, kind::credit, {0, 0, 1, 0}}));
  // 2^32 is one more than the field can carry; it is refused instead of being cut down to 0.
  EXPECT_EQ(c.client->credit(h, 0x1'0000'0000ULL).error().message(),
            "credit exceeds protocol size");
  ASSERT_TRUE(c.client->resize(h, 120, 40));
  EXPECT_EQ(*c.link->read(), (Frame{6, kind::size, {120, 0, 40, 0}}));
  // A refused resize leaves no frame behind, which the next read confirms by finding the focus
  // frame.
  EXPECT_EQ(c.client->resize(h, 0, 40).error().message(), "terminal size must be nonzero");
  ASSERT_TRUE(c.client->focus(h, true));
  EXPECT_EQ(*c.link->read(), (Frame{6, kind::focus, {1}}));
  ASSERT_TRUE(
      c.client->facts(h, protocol::ViewerFact{protocol::InputFact{protocol::InputSubmit{true}}}));
  EXPECT_EQ(text_of(c.link->read()->payload), R"({"kind":"submit","prompt":true})");

  ASSERT_TRUE(c.client->detach(h));
  EXPECT_EQ(*c.link->read(), protocol::detach_frame(6));
  // A detached handle: credit is quietly nothing, input is an error.
  EXPECT_TRUE(c.client->credit(h, 10));
  EXPECT_EQ(c.client->input(h, protocol::ByteView(reinterpret_cast<const std::uint8_t*>("a"), 1))
                .error()
                .message(),
            "terminal is no longer attached");
  EXPECT_FALSE(c.link->read(200ms));
}

TEST(TerminalStream, InputAServiceDoesNotReadIsRefusedAtOnceAndWhatWasTakenArrivesWhole) {
  FakeService service;
  auto c = connect_ready(service);
  auto stream = attach_with(c, 8);
  ASSERT_TRUE(stream);
  // The service reads nothing while pastes come: each is taken whole or
  // refused whole, at once, and the connection goes on.
  std::string taken;
  std::optional<std::string> refusal;
  // The bound ends the loop even if nothing is ever refused: 400 pastes of at least 100,000 bytes
  // are 40 MB or more.
  for (int i = 0; i < 400 && !refusal; ++i) {
    std::string paste;
    // Each chunk names its paste and its own offset, such as "<0:0>" then "<0:5>", so bytes that
    // moved or went missing cannot compare equal.
    while (paste.size() < 100'000)
      paste += "<" + std::to_string(i) + ":" + std::to_string(paste.size()) + ">";
    const auto before = std::chrono::steady_clock::now();
    auto sent = c.client->input(
        stream->handle,
        protocol::ByteView(reinterpret_cast<const std::uint8_t*>(paste.data()), paste.size()));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "input waited for the service";
    if (sent)
      taken += paste;
    else
      refusal = sent.error().message();
  }
  ASSERT_TRUE(refusal) << "a service that reads nothing took everything";
  EXPECT_EQ(*refusal, "core output queue is full; operation was not queued");
  EXPECT_EQ(c.client->connection_state(), ConnectionState::Ready);
  // Reading again: every byte taken arrives once, in order, nothing of the
  // refused paste with it.
  std::string arrived;
  while (arrived.size() < taken.size()) {
    auto f = c.link->read(10s);
    ASSERT_TRUE(f) << arrived.size() << " of " << taken.size();
    if (f->channel == 8 && f->kind == kind::data)
      arrived.append(f->payload.begin(), f->payload.end());
  }
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, which are very large,
  // on a failure.
  EXPECT_TRUE(arrived == taken) << "the input arrived changed or out of order";
  EXPECT_FALSE(c.link->read(200ms));
  // The connection took input again once the service read.
  ASSERT_TRUE(c.client->input(stream->handle,
                              protocol::ByteView(reinterpret_cast<const std::uint8_t*>("a"), 1)));
  auto key = c.link->read();
  ASSERT_TRUE(key);
  EXPECT_EQ(text_of(key->payload), "a");
}

TEST(TerminalStream, TerminalRequestsCarryTheStreamChannel) {
  FakeService service;
  auto c = connect_ready(service);
  auto stream = attach_with(c, 11);
  ASSERT_TRUE(stream);
  // The order of the checks shows here: 99 is no attached handle, yet an unsupported method is
  // reported first. With a supported method the same handle gives the detached error.
  EXPECT_EQ(c.client->terminal_request(99, "session.stop", json::Object{}).error().message(),
            "unsupported_terminal_request");
  EXPECT_EQ(c.client->terminal_request(99, "handoff.prepare", json::Object{}).error().message(),
            "terminal is no longer attached");
  EXPECT_EQ(c.client->terminal_request(stream->handle, "handoff.prepare", json::Array{})
                .error()
                .message(),
            "rpc_parameters_must_be_an_object");

  json::Object params;
  params.set("text", "ls");
  // A channel supplied by the caller is replaced by the stream's own, 11, in the same place among
  // the keys, so a view cannot speak for another channel.
  params.set("viewer_channel", 1234);
  auto call = std::async(std::launch::async, [&] {
    return c.client->terminal_request(stream->handle, "handoff.prepare", params);
  });
  auto request = c.link->read_message();
  EXPECT_EQ(json::write(*request.find("params")), R"({"text":"ls","viewer_channel":11})");
  c.link->reply(*request.find("id"), "ok");
  EXPECT_EQ(call.get().value(), json::Value("ok"));
}

TEST(TerminalStream, ATeardownClosesEveryStreamWithItsReason) {
  FakeService service;
  auto c = connect_ready(service);
  auto stream = attach_with(c, 8);
  ASSERT_TRUE(stream);
  service.stop_listening();
  // The link drops without a close frame for channel 8, so the reason is the client's own plain
  // text and not a JSON payload.
  c.link->close();
  auto closed = stream->events.recv_for(5s);
  ASSERT_TRUE(closed);
  EXPECT_EQ(std::get<stream_event::Closed>(*closed).reason, "core connection closed");
  EXPECT_FALSE(stream->events.recv_for(1s));
  EXPECT_TRUE(stream->events.ended());
  // An overflow is the only thing this mark stands for; a stream lost with its connection leaves
  // it unset.
  EXPECT_FALSE(c.client->take_stream_overflow(stream->handle));
  EXPECT_EQ(c.client->focus(stream->handle, false).error().message(),
            "terminal is no longer attached");
}

TEST(TerminalStream, AnAttachReplyNamingARetiredChannelEndsTheConnection) {
  FakeService service;
  auto c = connect_ready(service);
  auto first = attach_with(c, 12);
  ASSERT_TRUE(first);
  c.link->send(protocol::close_frame(12, ""));
  // Waits until the close has been processed, so channel 12 is certainly retired before the second
  // attach names it.
  ASSERT_TRUE(std::holds_alternative<stream_event::Closed>(*first->events.recv_for(5s)));
  service.stop_listening();
  auto events = c.client->subscribe_connection();

  auto reuse = attach_with(c, 12);
  ASSERT_FALSE(reuse);
  // One reply gives two messages: the caller of attach gets this one, while subscribers to the
  // connection get the slightly different reason below.
  EXPECT_EQ(reuse.error().message(), "core reused an active terminal channel");
  auto seen = events_until(events, ConnectionState::Disconnected);
  EXPECT_EQ(seen.back().reason, "core reused a terminal channel");
}

TEST(TerminalStream, AReplyForAnotherLaunchIsRefused) {
  FakeService service;
  auto c = connect_ready(service);
  // attach_with asks for "L1" and the reply names "L2". The channel itself is fresh, so the launch
  // id alone causes the refusal.
  auto wrong = attach_with(c, 13, {}, "L2");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "attach did not identify the requested execution");
}

TEST(TerminalStream, UnexpectedServerFramesEndTheConnection) {
  FakeService service;
  auto c = connect_ready(service);
  service.stop_listening();
  auto events = c.client->subscribe_connection();
  // Focus goes from client to service. Coming the other way it is not held for a later attach, as
  // output on an unknown channel would be, but ends the connection.
  c.link->send(Frame{3, kind::focus, {1}});
  auto seen = events_until(events, ConnectionState::Disconnected);
  EXPECT_EQ(seen.back().reason, "unexpected server terminal frame");
}

}  // namespace
}  // namespace tarv::client
