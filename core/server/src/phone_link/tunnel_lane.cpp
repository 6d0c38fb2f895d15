#include "phone_link/tunnel_lane.hpp"

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "tarv/json/json.hpp"
#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

struct TunnelLane::State {
  State(const asio::any_io_executor& ex, std::uint32_t ch, std::shared_ptr<Out> o)
      : channel(ch), out(std::move(o)), socket(ex), to_port(ex), to_client(ex), done(ex) {}

  std::uint32_t channel;
  std::shared_ptr<Out> out;
  tcp::socket socket;
  std::uint64_t credit = initial_credit;
  bool closed = false;
  bool finished = false;
  bool queue_closed = false;  // the connection let go of its sending end
  std::deque<protocol::Frame> frames;
  Signal to_port;
  Signal to_client;
  Signal done;
  int halves = 0;

  void set_closed() {
    closed = true;
    to_port.notify();
    to_client.notify();
    done.notify();
  }
  void stop() {
    set_closed();
    boost::system::error_code ignored;
    socket.close(ignored);
  }
};

namespace {

using State = TunnelLane::State;

protocol::Frame close_frame(std::uint32_t channel, std::string_view reason) {
  json::Object o;
  o.set("reason", std::string(reason));
  const std::string text = json::write(json::Value(std::move(o)));
  return protocol::Frame{channel, protocol::frame_kind::close,
                         protocol::Bytes(text.begin(), text.end())};
}

asio::awaitable<bool> connect_within(tcp::socket& socket, const tcp::endpoint& to,
                                     std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex, limit);
  bool expired = false;
  timer.async_wait([&](boost::system::error_code ec) {
    if (ec) return;
    expired = true;
    boost::system::error_code ignored;
    socket.close(ignored);
  });
  boost::system::error_code ec;
  co_await socket.async_connect(to, asio::redirect_error(asio::use_awaitable, ec));
  timer.cancel();
  if (ec || expired) {
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return false;
  }
  co_return true;
}

// Sends a frame on the stream queue, waiting while it is full; false when
// the connection is closing or the lane was stopped.
// Takes its frame by reference: g++ 12 may destroy twice a by-value
// argument made inside a co_await expression.
asio::awaitable<bool> send_stream(State& s, protocol::Frame& frame) {
  for (;;) {
    if (s.out->closed()) co_return false;
    switch (s.out->offer_stream(frame)) {
      case ViewerOut::Slot::sent: co_return true;
      case ViewerOut::Slot::closed: co_return false;
      case ViewerOut::Slot::full: break;
    }
    co_await s.to_client.wait_until(Signal::Clock::now() + 250ms);
  }
}

asio::awaitable<void> client_to_port(std::shared_ptr<State> s) {
  for (;;) {
    if (s->closed) break;
    if (s->frames.empty()) {
      if (s->queue_closed) {
        boost::system::error_code ignored;
        s->socket.shutdown(tcp::socket::shutdown_send, ignored);
        s->set_closed();
        break;
      }
      co_await s->to_port.wait();
      continue;
    }
    auto frame = std::move(s->frames.front());
    s->frames.pop_front();
    if (frame.kind == protocol::frame_kind::data) {
      if (frame.payload.empty()) continue;
      auto ex = co_await asio::this_coro::executor;
      asio::steady_timer timer(ex, 10s);
      bool expired = false;
      timer.async_wait([&](boost::system::error_code ec) {
        if (ec) return;
        expired = true;
        boost::system::error_code ignored;
        s->socket.cancel(ignored);
      });
      boost::system::error_code ec;
      co_await asio::async_write(s->socket, asio::buffer(frame.payload),
                                 asio::redirect_error(asio::use_awaitable, ec));
      timer.cancel();
      if (ec || expired) {
        const bool was_closed = s->closed;
        s->set_closed();
        if (!was_closed) s->out->close_channel(s->channel, "tcp_write_error");
        break;
      }
    } else if (frame.kind == protocol::frame_kind::close) {
      boost::system::error_code ignored;
      s->socket.shutdown(tcp::socket::shutdown_send, ignored);
      s->set_closed();
      break;
    }
  }
  --s->halves;
  s->done.notify();
}

asio::awaitable<void> port_to_client(std::shared_ptr<State> s) {
  std::string reason = "eof";
  bool report = true;
  for (;;) {
    if (s->closed || s->out->closed()) {
      report = false;
      break;
    }
    if (s->credit == 0) {
      co_await s->to_client.wait();
      continue;
    }
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(TunnelLane::frame_bytes, s->credit));
    s->credit -= n;
    protocol::Bytes buf(n);
    boost::system::error_code ec;
    const std::size_t m = co_await s->socket.async_read_some(
        asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
    if (s->closed || s->out->closed()) {
      report = false;
      break;
    }
    if (ec == asio::error::eof || (!ec && m == 0)) break;
    if (ec) {
      reason = "tcp_read_error";
      break;
    }
    if (m < n && s->credit + (n - m) <= TunnelLane::max_credit) s->credit += n - m;
    buf.resize(m);
    protocol::Frame data{s->channel, protocol::frame_kind::data, std::move(buf)};
    if (!co_await send_stream(*s, data)) {
      report = false;
      break;
    }
  }
  const bool was_closed = s->closed;
  s->set_closed();
  // The close frame follows the data frames on the same queue.
  if (report && !was_closed) {
    auto last = close_frame(s->channel, reason);
    (void)co_await send_stream(*s, last);
  }
  --s->halves;
  s->done.notify();
}

asio::awaitable<void> lane_task(std::shared_ptr<State> s, std::uint16_t port,
                                json::Value request_id) {
  const bool connected =
      co_await connect_within(s->socket, tcp::endpoint(asio::ip::address_v4::loopback(), port),
                              2500ms) ||
      (!s->closed && co_await connect_within(
                         s->socket, tcp::endpoint(asio::ip::address_v6::loopback(), port), 1500ms));
  if (!connected || s->closed) {
    if (!s->closed)
      (void)s->out->json(protocol::failure_reply(request_id, "remote_tunnel_connect_failed"));
    s->set_closed();
    s->finished = true;
    co_return;
  }
  boost::system::error_code ignored;
  s->socket.set_option(tcp::no_delay(true), ignored);
  json::Object opened;
  opened.set("channel", static_cast<std::uint64_t>(s->channel));
  if (!s->out->json(protocol::success_reply(request_id, json::Value(std::move(opened))))) {
    s->stop();
    s->finished = true;
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  s->halves = 2;
  asio::co_spawn(ex, client_to_port(s), asio::detached);
  asio::co_spawn(ex, port_to_client(s), asio::detached);
  while (s->halves == 2 && !s->closed) co_await s->done.wait();
  // The half still running is abandoned: closing the stream ends it.
  s->stop();
  while (s->halves > 0) co_await s->done.wait();
  s->finished = true;
}

}  // namespace

std::unique_ptr<TunnelLane> TunnelLane::start(const asio::any_io_executor& ex, std::uint16_t port,
                                              std::uint32_t channel, json::Value request_id,
                                              std::shared_ptr<Out> out) {
  auto state = std::make_shared<State>(ex, channel, std::move(out));
  asio::co_spawn(ex, lane_task(state, port, std::move(request_id)), asio::detached);
  return std::unique_ptr<TunnelLane>(new TunnelLane(std::move(state)));
}

TunnelLane::~TunnelLane() {
  state_->queue_closed = true;
  if (detached_) {
    state_->to_port.notify();
    return;
  }
  close();
}

Result<void> TunnelLane::credit(std::uint32_t amount) {
  auto& s = *state_;
  if (s.credit + amount > max_credit) return fail("invalid_credit");
  s.credit += amount;
  s.to_client.notify();
  return {};
}

TunnelLane::Push TunnelLane::push(protocol::Frame frame) {
  auto& s = *state_;
  if (s.finished || (s.closed && s.halves == 0)) return Push::closed;
  if (s.frames.size() >= queue_capacity) return Push::full;
  s.frames.push_back(std::move(frame));
  s.to_port.notify();
  return Push::queued;
}

void TunnelLane::detach() { detached_ = true; }

void TunnelLane::close() { state_->stop(); }

void TunnelLane::space_freed() { state_->to_client.notify(); }

bool TunnelLane::finished() const { return state_->finished; }

}  // namespace tarv::server
