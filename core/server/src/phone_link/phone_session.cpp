// One phone's session over its data connection to the relay: the proof,
// the hellos in clear, the sealed authentication, refusal, consent or
// admission, and then the sealed byte stream between the phone and a
// connection handler that serves it as a remote caller.

#include <fcntl.h>

#include <cstdio>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include "phone_link/remote_link.hpp"
#include "rpc/connection.hpp"
#include "service/core.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/clean_text.hpp"
#include "tarv/phone/remote.hpp"
#include "tarv/remote/base64.hpp"
#include "tarv/remote/hello.hpp"
#include "tarv/remote/sealer.hpp"
#include "tarv/remote/session_keys.hpp"
#include "worker/signal.hpp"

// g++ 12 sees Asio's recycling frame allocator (aligned_alloc, then its
// own matching release) in the session's coroutines as a mismatched new
// and delete; the pairing is Asio's and is right at run time.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tarv::server::remote_link {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr auto connect_limit = 15s;
constexpr auto message_wait = 20s;
constexpr auto consent_limit = 120s;
constexpr std::size_t pipe_bytes = 256 * 1024;
constexpr std::size_t chunk_bytes = 32 * 1024;
constexpr std::size_t name_limit = 64;

// The phone's first sealed message.
struct Auth {
  std::string name;
  std::optional<std::string> pair;
};

const json::RecordDescriptor& json_record(json::Tag<Auth>) {
  static const auto d = json::Record<Auth>("Auth")
                            .field("name", &Auth::name)
                            .field("pair", &Auth::pair, json::if_present)
                            .build();
  return d;
}

Error caused(std::string outer, std::string cause) {
  Error e(std::move(outer));
  e.causes.push_back(std::move(cause));
  return e;
}

Error from_remote(const remote::Error& e) {
  Error out(e.code);
  if (!e.cause.empty()) out.causes.push_back(e.cause);
  return out;
}

std::string reply_text(std::string_view type) {
  json::Object o;
  o.set("type", std::string(type));
  return json::write(json::Value(std::move(o)));
}

asio::awaitable<Result<void>> send_sealed(RelaySocket& socket, remote::Sealer& sealer,
                                          const std::string& plaintext) {
  auto frame = sealer.seal(
      remote::ByteSpan(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
  if (!frame) co_return std::unexpected(from_remote(frame.error()));
  const std::string_view bytes(reinterpret_cast<const char*>(frame->data()), frame->size());
  co_return co_await socket.write(RelayMessage::Kind::binary, bytes);
}

// The desktop user's answer for a phone that presented a valid code: a
// paired device's record, or nothing. A service that stops meanwhile ends
// the wait at once ("remote_service_stopping") rather than after its 120 s.
asio::awaitable<Result<std::optional<protocol::RemoteDevice>>> ask(phone::Remote& remote,
                                                                   const std::string& device,
                                                                   const std::string& name,
                                                                   const bool& stopping) {
  auto wait = remote.wait_for_consent(device);
  remote.pairing_requested(device, name);
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer tick(ex);
  const auto deadline = std::chrono::steady_clock::now() + consent_limit;
  std::optional<bool> answer;
  // The answer comes from a request on another thread; looking every
  // 50 ms keeps the worker free meanwhile.
  while (std::chrono::steady_clock::now() < deadline && !stopping) {
    if (wait.answer.wait_for(0s) == std::future_status::ready) {
      try {
        answer = wait.answer.get();
      } catch (const std::future_error&) {
        answer = false;
      }
      break;
    }
    tick.expires_after(50ms);
    boost::system::error_code ec;
    co_await tick.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  remote.stop_waiting(device, wait.ticket);
  if (stopping) co_return fail("remote_service_stopping");
  if (!answer || !*answer) co_return std::optional<protocol::RemoteDevice>{};
  phone::StoredDevice stored;
  stored.device = device;
  stored.name = name;
  stored.paired_ms = phone::now_ms();
  stored.can_input = true;
  if (auto saved = remote.add_device(std::move(stored)); !saved)
    co_return std::unexpected(from_remote(saved.error()));
  co_return remote.device(device);
}

// What the carrying state shares between its activities.
struct Carry {
  explicit Carry(const asio::any_io_executor& ex) : wake(ex), pipe(ex) {}
  Signal wake;
  asio::local::stream_protocol::socket pipe;  // the session's end
  std::optional<Result<void>> first;          // the first activity's result
  bool handler_done = false;
  bool aborted = false;
  int running = 0;

  void finish(Result<void> r) {
    if (!first) first = std::move(r);
    wake.notify();
  }
};

asio::awaitable<void> phone_to_service(std::shared_ptr<Carry> c, std::shared_ptr<RelaySocket> ws,
                                       std::shared_ptr<remote::Sealer> opener,
                                       std::chrono::milliseconds silence) {
  Result<void> result;
  {
    auto ex = co_await asio::this_coro::executor;
    ws->last_activity = std::chrono::steady_clock::now();
    IdleWatch watch(ex, *ws, silence);
    for (;;) {
      auto m = co_await ws->read();
      if (!m) {
        if (watch.expired())
          result = fail("remote_phone_silent");
        else if (m.error().message != "closed")
          result = std::unexpected(m.error());
        break;
      }
      if (m->kind != RelayMessage::Kind::binary) continue;
      auto plain = opener->open(
          remote::ByteSpan(reinterpret_cast<const std::uint8_t*>(m->data.data()), m->data.size()));
      if (!plain) {
        result = std::unexpected(from_remote(plain.error()));
        break;
      }
      if (plain->empty()) continue;
      boost::system::error_code ec;
      co_await asio::async_write(c->pipe, asio::buffer(*plain),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (!c->first) result = fail(ec.message());
        break;
      }
    }
  }
  --c->running;
  c->finish(std::move(result));
}

asio::awaitable<void> service_to_phone(std::shared_ptr<Carry> c, std::shared_ptr<RelaySocket> ws,
                                       std::shared_ptr<remote::Sealer> sealer) {
  Result<void> result;
  std::vector<std::uint8_t> buf(chunk_bytes);
  for (;;) {
    boost::system::error_code ec;
    const std::size_t n = co_await c->pipe.async_read_some(
        asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof || (!ec && n == 0)) {
      if (!c->first && !c->aborted) co_await ws->close();
      break;
    }
    if (ec) {
      if (!c->first) result = fail(ec.message());
      break;
    }
    auto frame = sealer->seal(remote::ByteSpan(buf.data(), n));
    if (!frame) {
      result = std::unexpected(from_remote(frame.error()));
      break;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(frame->data()), frame->size());
    auto sent = co_await ws->write(RelayMessage::Kind::binary, bytes);
    if (!sent) {
      if (!c->first) result = std::unexpected(sent.error());
      break;
    }
  }
  --c->running;
  c->finish(std::move(result));
}

asio::awaitable<void> run_handler(std::shared_ptr<Core> core, Caller caller,
                                  std::shared_ptr<Carry> c, Duplex stream) {
  (void)co_await connection(caller, core, stream);
  c->handler_done = true;
  c->finish(Result<void>{});
}

// Spawned from plain code: g++ 12 mis-pairs the frame allocation of a
// coroutine lambda made inside another coroutine.
void spawn_handler(const asio::any_io_executor& ex, std::shared_ptr<Core> core, Caller caller,
                   std::shared_ptr<Carry> c, Duplex stream) {
  asio::co_spawn(ex,
                 run_handler(std::move(core), std::move(caller), std::move(c), std::move(stream)),
                 asio::detached);
}

// Kills the data connection when the session ends, whichever step ends it.
struct KillOnExit {
  RelaySocket& socket;
  ~KillOnExit() { socket.kill(); }
};

// Keeps the session among the service's connections until the connection
// handler takes over, so that a service that stops meanwhile ends it.
struct Unregister {
  Core& core;
  std::uint64_t token;
  ~Unregister() { core.remove_connection(token); }
};

// The end of the service ends the session in whatever step of the
// handshake it waits: the connection is dropped and a consent wait stops
// asking.
std::uint64_t register_handshake(Core& core, const asio::any_io_executor& ex,
                                 const std::shared_ptr<bool>& stopping,
                                 const std::shared_ptr<RelaySocket>& ws) {
  return core.add_connection([ex, stopping, weak_ws = std::weak_ptr<RelaySocket>(ws)] {
    asio::post(ex, [stopping, weak_ws] {
      *stopping = true;
      if (auto s = weak_ws.lock()) s->kill();
    });
  });
}

// What the handshake settles: the phone's key, which names the device, and
// the two directions' sealers.
struct Handshake {
  std::string device_id;
  std::shared_ptr<remote::Sealer> opener;  // phone to host
  std::shared_ptr<remote::Sealer> sealer;  // host to phone
};

// The hellos in clear: the phone's keys in, the host's ephemeral key out,
// and the session keys both sides derive from them.
asio::awaitable<Result<Handshake>> handshake(RelaySocket& ws, const remote::Key& host) {
  auto hello_bytes = co_await next_binary(ws, message_wait);
  if (!hello_bytes) co_return std::unexpected(hello_bytes.error());
  auto hello = remote::read_phone_hello(*hello_bytes);
  if (!hello) co_return std::unexpected(caused("remote_phone_hello_invalid", hello.error().text()));
  if (hello->v != 1) co_return fail("remote_phone_version");
  auto dpk = remote::unb64(hello->dpk);
  if (!dpk) co_return std::unexpected(from_remote(dpk.error()));
  auto epk = remote::unb64(hello->epk);
  if (!epk) co_return std::unexpected(from_remote(epk.error()));
  auto ephemeral = remote::Key::generate();
  if (!ephemeral) co_return std::unexpected(from_remote(ephemeral.error()));
  const std::string host_hello =
      remote::write_host_hello(remote::host_hello(ephemeral->public_key()));
  if (auto sent = co_await ws.write(RelayMessage::Kind::binary, host_hello); !sent)
    co_return std::unexpected(sent.error());
  auto keys = remote::host_keys(host, *ephemeral, *dpk, *epk);
  if (!keys) co_return std::unexpected(from_remote(keys.error()));
  Handshake out;
  out.device_id = hello->dpk;
  out.opener = std::make_shared<remote::Sealer>(remote::Sealer::opener(keys->phone_to_host));
  out.sealer = std::make_shared<remote::Sealer>(remote::Sealer::sealer(keys->host_to_phone));
  // The session's key material lives on only inside the two sealers.
  keys = std::unexpected(remote::Error{"remote_key_invalid", {}});
  ephemeral = std::unexpected(remote::Error{"remote_key_invalid", {}});
  co_return out;
}

// The phone's first sealed message: its name and, when it pairs, a code.
asio::awaitable<Result<Auth>> authenticate(RelaySocket& ws, remote::Sealer& opener) {
  auto frame = co_await next_binary(ws, message_wait);
  if (!frame) co_return std::unexpected(frame.error());
  auto plain = opener.open(
      remote::ByteSpan(reinterpret_cast<const std::uint8_t*>(frame->data()), frame->size()));
  if (!plain) co_return std::unexpected(from_remote(plain.error()));
  auto auth = json::from_bytes<Auth>(
      std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  if (!auth) co_return std::unexpected(caused("remote_phone_auth_invalid", auth.error().text()));
  co_return std::move(*auth);
}

// Device admission: a paired device is welcomed; an unknown one that
// presents a valid code waits for the desktop user's consent; any other is
// refused and the connection closed (nothing, then).
asio::awaitable<Result<std::optional<protocol::RemoteDevice>>> admit(
    RelaySocket& ws, remote::Sealer& sealer, phone::Remote& remote, const Handshake& session,
    const Auth& auth, const bool& stopping) {
  auto device = remote.device(session.device_id);
  if (!device && auth.pair && remote.take_code(*auth.pair)) {
    const std::string waiting = reply_text("waiting");
    if (auto sent = co_await send_sealed(ws, sealer, waiting); !sent)
      co_return std::unexpected(sent.error());
    // The name is shown in the consent prompt and stored: no control
    // characters, at most 64 characters.
    const std::string name = phone::clean_text(auth.name, name_limit);
    auto asked = co_await ask(remote, session.device_id, name, stopping);
    if (!asked) co_return std::unexpected(asked.error());
    device = std::move(*asked);
  }
  if (!device) {
    const std::string refused = reply_text("refused");
    if (auto sent = co_await send_sealed(ws, sealer, refused); !sent)
      co_return std::unexpected(sent.error());
    co_await ws.close();
    co_return std::optional<protocol::RemoteDevice>{};
  }
  json::Object welcome;
  welcome.set("type", "welcome");
  welcome.set("can_input", device->can_input);
  const std::string text = json::write(json::Value(welcome));
  if (auto sent = co_await send_sealed(ws, sealer, text); !sent)
    co_return std::unexpected(sent.error());
  co_return device;
}

// The handler's end of the pipe is an ordinary stream, like a local
// client's socket; each direction buffers at most 256 KiB.
void open_pipe(Carry& c, Duplex& handler_end) {
  asio::local::connect_pair(c.pipe, handler_end);
  for (auto* s : {&c.pipe, &handler_end}) {
    ::fcntl(s->native_handle(), F_SETFD, FD_CLOEXEC);
    boost::system::error_code ignored;
    s->set_option(asio::socket_base::send_buffer_size(static_cast<int>(pipe_bytes)), ignored);
    s->set_option(asio::socket_base::receive_buffer_size(static_cast<int>(pipe_bytes)), ignored);
  }
}

// What a revocation of the device calls to end its session.
phone::AbortHandle abort_handle(const asio::any_io_executor& ex, const std::shared_ptr<Carry>& c,
                                const std::shared_ptr<RelaySocket>& ws) {
  static std::atomic<std::uint64_t> next_handle{1};
  std::weak_ptr<Carry> weak = c;
  std::weak_ptr<RelaySocket> weak_ws = ws;
  return phone::AbortHandle{next_handle++, [weak, weak_ws, ex] {
                              // A revocation may come from any thread.
                              asio::post(ex, [weak, weak_ws] {
                                if (auto carry = weak.lock()) {
                                  carry->aborted = true;
                                  boost::system::error_code ignored;
                                  carry->pipe.shutdown(asio::socket_base::shutdown_both, ignored);
                                  carry->finish(Result<void>{});
                                }
                                if (auto s = weak_ws.lock()) s->kill();
                              });
                            }};
}

// The sealed byte stream between the phone and a connection handler that
// serves it as a remote caller, until either side ends or the device is
// revoked.
asio::awaitable<Result<void>> carry(const std::shared_ptr<Core>& core, phone::Remote& remote,
                                    const std::shared_ptr<RelaySocket>& ws,
                                    const Handshake& session, bool can_input,
                                    std::chrono::milliseconds silence) {
  auto ex = co_await asio::this_coro::executor;
  auto c = std::make_shared<Carry>(ex);
  Duplex handler_end(ex);
  open_pipe(*c, handler_end);
  Caller caller;
  caller.kind = Caller::Kind::phone;
  caller.device_id = session.device_id;
  caller.can_input = can_input;
  spawn_handler(ex, core, caller, c, std::move(handler_end));
  auto seen = remote.connected(session.device_id, abort_handle(ex, c, ws));

  c->running = 2;
  asio::co_spawn(ex, phone_to_service(c, ws, session.opener, silence), asio::detached);
  asio::co_spawn(ex, service_to_phone(c, ws, session.sealer), asio::detached);
  while (!c->first) co_await c->wake.wait();
  Result<void> result = std::move(*c->first);

  // Stop the other activities and let the handler see the end of its stream.
  ws->kill();
  boost::system::error_code ignored;
  c->pipe.shutdown(asio::socket_base::shutdown_both, ignored);
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while ((!c->handler_done || c->running > 0) && std::chrono::steady_clock::now() < deadline)
    co_await c->wake.wait_until(deadline);
  seen.reset();
  co_return result;
}

}  // namespace

asio::awaitable<Result<void>> phone(const std::shared_ptr<Core>& core,
                                    const std::shared_ptr<phone::Remote>& remote,
                                    const std::string& conn, std::chrono::milliseconds silence) {
  auto ex = co_await asio::this_coro::executor;
  const remote::Key& host = remote->host_key();
  // The relay's connection identifier travels as one query value, whatever
  // characters it holds.
  const std::string url =
      remote->relay_endpoint() + "/data?conn=" + percent_encode(conn) + "&key=" + key_query(host);
  auto opened = co_await RelaySocket::open(url, connect_limit);
  if (!opened) co_return std::unexpected(opened.error());
  std::shared_ptr<RelaySocket> ws = std::move(*opened);
  KillOnExit kill_on_exit{*ws};
  auto stopping = std::make_shared<bool>(false);
  std::optional<Unregister> unregister(std::in_place, *core,
                                       register_handshake(*core, ex, stopping, ws));

  if (auto proved = co_await prove(*ws, host); !proved) co_return proved;
  auto session = co_await handshake(*ws, host);
  if (!session) co_return std::unexpected(session.error());
  auto auth = co_await authenticate(*ws, *session->opener);
  if (!auth) co_return std::unexpected(auth.error());
  auto device = co_await admit(*ws, *session->sealer, *remote, *session, *auth, *stopping);
  if (!device) co_return std::unexpected(device.error());
  if (!*device) co_return Result<void>{};

  // From here the connection handler's own registration ends the session
  // at shutdown, through the end of its stream.
  unregister.reset();
  co_return co_await carry(core, *remote, ws, *session, (*device)->can_input, silence);
}

}  // namespace tarv::server::remote_link
