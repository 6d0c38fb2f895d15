/*
 * Opens and drives a client WebSocket connection, over TLS for "wss" URLs and over plain TCP for
 * "ws" ones. RelaySocket::open parses the URL, resolves the host, connects, runs the handshakes
 * and returns one of two instances of the same template behind the RelaySocket interface.
 * Meanwhile a Deadline can kill the socket, which makes the awaited step fail and open return.
 * Later, reads and control frames refresh last_activity, which IdleWatch compares with its limit
 * before it kills a quiet connection. Both timers share an alive flag with their handlers, because
 * a handler already queued can still run after its owner is gone.
 */
#include "phone_link/relay_socket.hpp"

#include <openssl/ssl.h>

#include <array>
#include <cctype>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace tarv::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

bool is_loopback(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  boost::system::error_code ec;
  auto address = asio::ip::make_address(std::string(host), ec);
  return !ec && address.is_loopback();
}

Error unreachable(std::string cause) {
  Error e("remote_relay_unreachable");
  e.causes.push_back(std::move(cause));
  return e;
}

template <class Next>
class WebSocket final : public RelaySocket {
 public:
  // The first argument only keeps the TLS context alive and is null for a plain socket; the rest
  // go unchanged to the WebSocket stream's constructor.
  template <class... Args>
  explicit WebSocket(std::shared_ptr<asio::ssl::context> tls, Args&&... args)
      : tls_(std::move(tls)), ws_(std::forward<Args>(args)...) {}

  websocket::stream<Next>& ws() { return ws_; }

  // The callback captures `this`, so the object must stay at one address; open keeps it on the
  // heap. Beast runs the callback from within a read, so control frames are noticed only while a
  // read is outstanding.
  void watch_control() {
    ws_.control_callback([this](websocket::frame_type, beast::string_view) {
      last_activity = std::chrono::steady_clock::now();
      if (on_control) on_control();
    });
  }

  asio::awaitable<Result<RelayMessage>> read() override {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    last_activity = std::chrono::steady_clock::now();
    // Besides a close by the peer, this covers the errors that a local kill() causes in a pending
    // read, so callers see "closed" for both.
    if (ec == websocket::error::closed || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
        ec == asio::error::bad_descriptor)
      co_return fail("closed");
    if (ec) co_return fail(ec.message());
    RelayMessage m;
    m.kind = ws_.got_binary() ? RelayMessage::Kind::binary : RelayMessage::Kind::text;
    m.data = beast::buffers_to_string(buffer.data());
    co_return m;
  }

  asio::awaitable<Result<void>> write(RelayMessage::Kind kind, std::string_view data) override {
    // The text or binary flag belongs to the stream and applies to the message started next, so it
    // is set before each write.
    ws_.binary(kind == RelayMessage::Kind::binary);
    boost::system::error_code ec;
    // The bytes are not copied here: what `data` points to must stay valid until the write has
    // completed.
    co_await ws_.async_write(asio::buffer(data.data(), data.size()),
                             asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(ec.message());
    co_return Result<void>{};
  }

  asio::awaitable<Result<void>> ping() override {
    boost::system::error_code ec;
    co_await ws_.async_ping({}, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(ec.message());
    co_return Result<void>{};
  }

  asio::awaitable<void> close() override {
    boost::system::error_code ec;
    co_await ws_.async_close(websocket::close_reason{},
                             asio::redirect_error(asio::use_awaitable, ec));
  }

  // Skips the closing handshake and ignores errors, so it also works on a socket that is half open
  // or already closed. Deadline and IdleWatch rely on it to wake a suspended operation with an
  // error.
  void kill() override {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  std::shared_ptr<asio::ssl::context> tls_;  // outlives the stream that uses it
  websocket::stream<Next> ws_;
};

using PlainSocket = WebSocket<beast::tcp_stream>;
// Asio's own TLS stream, torn down by the overloads of websocket/ssl.hpp:
// clang 16 finds Beast's ssl_stream wrapper's two async_teardown
// declarations ambiguous.
using TlsSocket = WebSocket<asio::ssl::stream<beast::tcp_stream>>;

}  // namespace

Result<RelayUrl> parse_relay_url(std::string_view url) {
  RelayUrl out;
  std::string_view rest;
  if (url.starts_with("wss://")) {
    out.tls = true;
    rest = url.substr(6);
  } else if (url.starts_with("ws://")) {
    out.tls = false;
    rest = url.substr(5);
  } else {
    return fail("relay_url_invalid: scheme must be wss or ws");
  }
  const auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // A query directly after the authority still needs a path, since the target goes into the HTTP
  // request line.
  if (out.target.front() == '?') out.target.insert(0, "/");
  if (authority.find('@') != std::string_view::npos) return fail("relay_url_invalid: user info");
  std::string_view port;
  // An IPv6 address contains colons itself, so the port is looked for only after the closing
  // bracket.
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("relay_url_invalid: host");
    out.host = std::string(authority.substr(1, close - 1));
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("relay_url_invalid: port");
      port = after.substr(1);
    }
  } else {
    const auto colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (out.host.empty()) return fail("relay_url_invalid: host");
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return fail("relay_url_invalid: port");
  out.port = port.empty() ? (out.tls ? "443" : "80") : std::string(port);
  // Phone frames are sealed end to end either way, but the relay proof and
  // the push tokens are not: they cross the network only under TLS.
  if (!out.tls && !is_loopback(out.host))
    return fail("relay_url_insecure: plain ws only to a loopback address");
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // One escape per byte, not per character: a space (0x20) becomes "%20", and a two-byte UTF-8
      // letter 0xC3 0xA9 becomes "%C3%A9".
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

asio::awaitable<Result<std::unique_ptr<RelaySocket>>> RelaySocket::open(
    const std::string& url, std::chrono::milliseconds limit) {
  auto parsed = parse_relay_url(url);
  if (!parsed) co_return std::unexpected(unreachable(parsed.error().message));
  auto ex = co_await asio::this_coro::executor;
  // Puts back the brackets that parsing removed: host "::1" with port "443" becomes "[::1]:443".
  // Without them the port could not be told from the address.
  const std::string host_header =
      (parsed->host.find(':') != std::string::npos ? "[" + parsed->host + "]" : parsed->host) +
      ":" + parsed->port;

  std::unique_ptr<RelaySocket> socket;
  boost::system::error_code ec;
  tcp::resolver resolver(ex);
  auto endpoints = co_await resolver.async_resolve(parsed->host, parsed->port,
                                                   asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(unreachable(ec.message()));

  if (parsed->tls) {
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    tls->set_default_verify_paths(ec);
    if (ec) co_return std::unexpected(unreachable(ec.message()));
    tls->set_verify_mode(asio::ssl::verify_peer);
    // verify_peer alone accepts a valid chain for whatever name it was issued; this callback also
    // ties the certificate to the host of the URL.
    tls->set_verify_callback(asio::ssl::host_name_verification(parsed->host));
    auto s = std::make_unique<TlsSocket>(tls, ex, *tls);
    auto* raw = s.get();
    socket = std::move(s);
    // Declared after `socket`, so it is destroyed first and `raw` is valid whenever the handler
    // may run. Leaving this block disarms it, so the limit does not touch the opened connection.
    Deadline deadline(ex, limit, [raw] { raw->kill(); });
    auto& lowest = beast::get_lowest_layer(raw->ws());
    co_await lowest.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
    // A kill by the deadline surfaces as an ordinary socket error; the flag tells it apart and
    // reports "timed out" instead.
    if (ec) co_return std::unexpected(unreachable(deadline.expired() ? "timed out" : ec.message()));
    // The server name travels in the first TLS message, so it must be set before the handshake
    // starts.
    if (!SSL_set_tlsext_host_name(raw->ws().next_layer().native_handle(), parsed->host.c_str()))
      co_return std::unexpected(unreachable("server name not accepted"));
    co_await raw->ws().next_layer().async_handshake(asio::ssl::stream_base::client,
                                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(unreachable(deadline.expired() ? "timed out" : ec.message()));
    co_await raw->ws().async_handshake(host_header, parsed->target,
                                       asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(unreachable(deadline.expired() ? "timed out" : ec.message()));
    raw->watch_control();
  } else {
    auto s = std::make_unique<PlainSocket>(nullptr, ex);
    auto* raw = s.get();
    socket = std::move(s);
    Deadline deadline(ex, limit, [raw] { raw->kill(); });
    auto& lowest = beast::get_lowest_layer(raw->ws());
    co_await lowest.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(unreachable(deadline.expired() ? "timed out" : ec.message()));
    co_await raw->ws().async_handshake(host_header, parsed->target,
                                       asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(unreachable(deadline.expired() ? "timed out" : ec.message()));
    raw->watch_control();
  }
  // The relay's connection must not leak into programs the service starts.
  socket->last_activity = std::chrono::steady_clock::now();
  co_return std::move(socket);
}

Deadline::Deadline(const asio::any_io_executor& ex, std::chrono::milliseconds limit,
                   std::function<void()> expire)
    : timer_(ex, limit) {
  timer_.async_wait([alive = alive_, expired = expired_,
                     expire = std::move(expire)](boost::system::error_code ec) {
    // Cancelling cannot recall a handler that is already queued with success, so the shared flag
    // is tested as well. `expired` is set before the callback, so the operation it ends can
    // already read it.
    if (ec || !*alive) return;
    *expired = true;
    expire();
  });
}

Deadline::~Deadline() {
  *alive_ = false;
  timer_.cancel();
}

// Holds a plain reference: the socket must outlive the watch.
IdleWatch::IdleWatch(const asio::any_io_executor& ex, RelaySocket& socket,
                     std::chrono::milliseconds limit)
    : timer_(ex), socket_(socket), limit_(limit) {
  arm();
}

IdleWatch::~IdleWatch() {
  *alive_ = false;
  timer_.cancel();
}

// Frames do not touch the timer; the handler compares times when it fires. With a 30 s limit and a
// frame at second 20, the timer fires at 30, sees 50 as the new end and arms itself again. After a
// kill it stays unarmed.
void IdleWatch::arm() {
  timer_.expires_at(socket_.last_activity + limit_);
  // `this` may be dangling when the handler runs, so `alive` is tested before the first access to
  // a member.
  timer_.async_wait([this, alive = alive_](boost::system::error_code ec) {
    if (ec || !*alive) return;
    if (std::chrono::steady_clock::now() < socket_.last_activity + limit_) return arm();
    *expired_ = true;
    socket_.kill();
  });
}

}  // namespace tarv::server
