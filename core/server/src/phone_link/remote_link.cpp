/*
 * Keeps one host link to the relay open while the registry wants it, reconnecting with growing
 * pauses when it fails. The task run calls host_link, which opens the socket, proves the host key
 * and hands over to serve; there a detached reader fills State::incoming while Listener works
 * through messages, pings, wakes and pushes. A phone announced by the relay gets a detached
 * session coroutine of its own. State is shared by these coroutines without a lock, so the wake
 * and push callbacks post to the core's executor before touching it, and stop belongs there too.
 */
#include "phone_link/remote_link.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "phone_link/pending_pushes.hpp"
#include "service/core.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/remote.hpp"
#include "tarv/remote/base64.hpp"
#include "tarv/remote/identity.hpp"
#include "worker/signal.hpp"

namespace tarv::server::remote_link {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr auto connect_limit = 15s;
constexpr auto message_wait = 20s;
constexpr auto close_limit = 2s;
// While the link is unwanted, run asks wanted() again after this long even if no wake signal came.
constexpr auto idle_recheck = 30s;
constexpr auto clean_retry = 1s;

// Flattens the chain: `outer` becomes the message, the inner message the first cause and the inner
// causes follow in their order.
Error with_cause(std::string outer, const Error& inner) {
  Error e(std::move(outer));
  e.causes.push_back(inner.message);
  for (const auto& c : inner.causes) e.causes.push_back(c);
  return e;
}

}  // namespace

std::optional<std::chrono::milliseconds> env_duration_ms(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw) return std::nullopt;
  std::string_view text(raw);
  if (text.starts_with('+')) text.remove_prefix(1);
  // The largest 64-bit value has 20 digits, so longer text is refused even when it is mostly
  // leading zeros.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap unnoticed. With value
    // 1844674407370955161 a digit 5 still fits (it gives UINT64_MAX), a digit 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value == 0) return std::nullopt;
  // A duration beyond what the clock can count is as good as forever.
  constexpr std::uint64_t cap = 1ull << 40;
  // The cap of 2^40 ms is about 34 years; counted in nanoseconds it is near 1.1e18, so adding it
  // to a clock reading stays within 64 signed bits.
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(value, cap)));
}

// These three characters have a meaning of their own in a query, where "+" may be read as a space.
// For example "a+b/c=" becomes "a%2Bb%2Fc%3D".
std::string key_query(const remote::Key& host) {
  std::string out;
  for (char c : remote::b64(host.public_key())) {
    if (c == '+')
      out += "%2B";
    else if (c == '/')
      out += "%2F";
    else if (c == '=')
      out += "%3D";
    else
      out += c;
  }
  return out;
}

// Unset or malformed variables keep the defaults. The ping and dead limits have floors, so a tiny
// value cannot make the loop spin.
Timing Timing::from_environment() {
  Timing t;
  if (auto p = env_duration_ms("TARV_TEST_RELAY_PING_MS")) t.ping = std::max(*p, 50ms);
  if (auto d = env_duration_ms("TARV_TEST_RELAY_DEAD_MS")) t.dead = std::max(*d, 100ms);
  // Derived after `dead` is final, so the short limit never exceeds it: the default 35 s gives 10
  // s, an override of 400 ms gives 400 ms.
  t.shortl = std::min<std::chrono::milliseconds>(t.dead, 10s);
  if (auto s = env_duration_ms("TARV_TEST_PHONE_SILENCE_MS")) t.phone_silence = *s;
  return t;
}

std::chrono::milliseconds backoff(unsigned failures) {
  static constexpr std::array<std::chrono::milliseconds, 6> table = {1s, 2s, 5s, 10s, 30s, 60s};
  // Counts past the table stay on its last entry: 0 gives 1 s, 4 gives 30 s, 5 and 1000 both give
  // 60 s.
  return table[std::min<std::size_t>(failures, table.size() - 1)];
}

asio::awaitable<Result<json::Value>> next_text(RelaySocket& socket) {
  auto ex = co_await asio::this_coro::executor;
  // Restarts the idle count here, so quiet time before this call is not charged to this wait.
  socket.last_activity = SteadyClock::now();
  IdleWatch watch(ex, socket, message_wait);
  for (;;) {
    auto m = co_await socket.read();
    if (!m) {
      // Asked before looking at the read error, so a wait that ran out is reported as silence
      // whatever error the read came back with.
      if (watch.expired()) co_return fail("remote_relay_silent");
      if (m.error().message == "closed") co_return fail("remote_relay_closed");
      co_return std::unexpected(m.error());
    }
    // Messages of another kind are skipped, not treated as a protocol error.
    if (m->kind != RelayMessage::Kind::text) continue;
    auto parsed = json::parse(m->data);
    if (!parsed) co_return fail(parsed.error().text());
    co_return std::move(*parsed);
  }
}

// Works like next_text, but the caller sets the limit, text messages are skipped and the errors
// name the phone instead of the relay.
asio::awaitable<Result<std::string>> next_binary(RelaySocket& socket,
                                                 std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  socket.last_activity = SteadyClock::now();
  IdleWatch watch(ex, socket, limit);
  for (;;) {
    auto m = co_await socket.read();
    if (!m) {
      if (watch.expired()) co_return fail("remote_phone_silent");
      if (m.error().message == "closed") co_return fail("remote_phone_closed");
      co_return std::unexpected(m.error());
    }
    if (m->kind != RelayMessage::Kind::binary) continue;
    co_return std::move(m->data);
  }
}

// Success means only that the proof was sent. The relay's verdict is its next text message, which
// introduce reads.
asio::awaitable<Result<void>> prove(RelaySocket& socket, const remote::Key& host) {
  auto challenge = co_await next_text(socket);
  if (!challenge) co_return std::unexpected(challenge.error());
  const json::Value* epk = challenge->find("epk");
  if (!epk || !epk->is_string()) co_return fail("remote_key_invalid");
  auto relay_key = remote::unb64(epk->as_string());
  if (!relay_key) co_return fail(relay_key.error().text());
  std::string challenge_text;
  if (const json::Value* c = challenge->find("challenge"); c && c->is_string())
    challenge_text = c->as_string();
  auto bytes = remote::unb64_any(challenge_text);
  if (!bytes) co_return fail(bytes.error());
  auto proof = remote::relay_proof(host, *relay_key, *bytes);
  if (!proof) co_return fail(proof.error().text());
  json::Object answer;
  answer.set("proof", remote::b64(*proof));
  const std::string text = json::write(json::Value(answer));
  co_return co_await socket.write(RelayMessage::Kind::text, text);
}

// ---- the link task ----

struct Link::State {
  explicit State(std::shared_ptr<Core> c)
      : core(std::move(c)), remote(core->services.phone), loop(core->executor) {}

  std::shared_ptr<Core> core;
  std::shared_ptr<phone::Remote> remote;
  Signal loop;
  // Latched, so a wake that arrives while the task is busy elsewhere is kept until sleep or
  // Listener::wake_signal consumes it.
  bool woken = false;
  bool stopping = false;
  std::uint64_t wake_token = 0;
  // Not owning: host_link holds the socket and clears this before letting go, so stop can kill
  // whatever link is open.
  RelaySocket* socket = nullptr;  // the host link while it is open

  // Per host link.
  std::deque<RelayMessage> incoming;
  bool reader_ended = false;
  std::optional<Error> reader_error;
  // Set by the socket's control callback; Listener::run turns it into a sign of life at the start
  // of its next pass.
  bool control_seen = false;
  std::shared_ptr<phone::RelayPushQueue> pushes;
  // Pushes waiting for their results; kept across host links.
  PendingPushes pending;

  // Sleeps until the wake signal, a stop or `limit`; true when woken.
  asio::awaitable<bool> sleep(std::chrono::milliseconds limit) {
    // The deadline is fixed once because `loop` is also notified for other reasons; a return from
    // the wait proves nothing until the conditions are tested again.
    const auto deadline = SteadyClock::now() + limit;
    while (!woken && !stopping && SteadyClock::now() < deadline) co_await loop.wait_until(deadline);
    const bool was = woken;
    woken = false;
    co_return was;
  }
};

namespace {

// The session runs detached, so the listener does not wait for it and its failure is only logged.
// The lambda captures by value because phone takes references: they point at the captures, which
// live as long as the coroutine, while the message that carried `conn` is soon gone.
void hand_off(const std::shared_ptr<Link::State>& s, std::string conn, Timing timing) {
  asio::co_spawn(
      s->core->executor,
      [core = s->core, remote = s->remote, conn = std::move(conn),
       timing]() mutable -> asio::awaitable<void> {
        auto ended = co_await phone(core, remote, conn, timing.phone_silence);
        if (!ended)
          std::fprintf(stderr, "phone connection ended: %s\n", ended.error().chain().c_str());
      },
      asio::detached);
}

// Only queues what it reads and leaves the handling to Listener. It is spawned detached and may
// outlast serve, so it takes both shared pointers by value.
asio::awaitable<void> read_host_link(std::shared_ptr<Link::State> s,
                                     std::shared_ptr<RelaySocket> socket) {
  for (;;) {
    auto m = co_await socket->read();
    if (!m) {
      if (m.error().message == "closed")
        s->reader_error = Error("remote_relay_closed");
      else
        s->reader_error = with_cause("remote_relay_closed", m.error());
      break;
    }
    s->incoming.push_back(std::move(*m));
    s->loop.notify();
  }
  // Messages queued before the end are still handled, since relay_message looks at this flag only
  // once `incoming` is empty.
  s->reader_ended = true;
  s->loop.notify();
}

// Sends within `limit`; a send that does not finish in time kills the link.
asio::awaitable<Result<void>> send_within(RelaySocket& socket, std::string_view text,
                                          std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  Deadline deadline(ex, limit, [&socket] { socket.kill(); });
  auto sent = co_await socket.write(RelayMessage::Kind::text, text);
  // Tested before `sent`, because after the kill the write's own error would hide that time ran
  // out.
  if (deadline.expired()) co_return fail("remote_relay_silent");
  co_return sent;
}

// Limits only the sending of the ping. The wait for an answer is kept in ping_sent_ and judged by
// the callers' later turns.
asio::awaitable<Result<void>> ping_within(RelaySocket& socket, std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  Deadline deadline(ex, limit, [&socket] { socket.kill(); });
  auto sent = co_await socket.ping();
  if (deadline.expired()) co_return fail("remote_relay_silent");
  if (!sent) co_return std::unexpected(with_cause("remote_relay_closed", sent.error()));
  co_return Result<void>{};
}

// The message loop of one host link. Its sources are named handlers that
// get one turn each per pass, always in the same order: messages from the
// relay first (they prove the link alive and settle waiting pushes, so a
// result or a pong already received is never overtaken by the deadline it
// answers), then the ping deadline, the wake signal, the keep-alive tick
// and last the push queue. A pass that handled nothing sleeps until the
// next deadline or signal.
class Listener {
 public:
  // Keeps references to all three arguments, so they must outlive run; serve awaits run in the
  // scope that holds them.
  Listener(const std::shared_ptr<Link::State>& s, const std::shared_ptr<RelaySocket>& socket,
           const Timing& timing)
      : s_(*s), state_(s), socket_(*socket), timing_(timing) {}

  // Success when the link was no longer wanted.
  asio::awaitable<Result<void>> run() {
    for (;;) {
      if (s_.stopping) co_return Result<void>{};
      if (s_.control_seen) {
        // Pings, pongs and closes from the relay are signs of life too.
        s_.control_seen = false;
        last_seen_ = SteadyClock::now();
        ping_sent_.reset();
      }
      // Runs on quiet links too, because the wait below never goes past next_tick_.
      s_.pending.expire(SteadyClock::now());
      bool handled = false;
      for (const Handler handler : handlers) {
        Turn turn = co_await (this->*handler)();
        if (turn.ended) co_return std::move(*turn.ended);
        handled = handled || turn.handled;
      }
      // A handler takes one event per turn, so more may be waiting. Three queued messages take
      // three passes, and the other handlers get a turn in between.
      if (handled) continue;
      auto wake_at = next_tick_;
      // Sleeping only until next_tick_ could overshoot a short ping deadline, so the earlier of
      // the two is used.
      if (ping_sent_) wake_at = std::min(wake_at, ping_sent_->first + ping_sent_->second);
      co_await s_.loop.wait_until(wake_at);
    }
  }

 private:
  // What one handler's turn did: handled an event, or ended the loop.
  struct Turn {
    bool handled = false;
    // Empty lets the loop go on; a value ends it, and a success inside means the link was no
    // longer wanted.
    std::optional<Result<void>> ended;
  };
  static Turn idle() { return {}; }
  static Turn done() { return Turn{true, std::nullopt}; }
  static Turn end(Result<void> r) { return Turn{true, std::move(r)}; }

  // The outcome of the close does not matter, as the link ends either way; the deadline keeps an
  // unresponsive relay from holding up the task.
  asio::awaitable<void> close_quietly() {
    auto ex = co_await asio::this_coro::executor;
    Deadline deadline(ex, close_limit, [this] { socket_.kill(); });
    co_await socket_.close();
  }

  asio::awaitable<Turn> relay_message() {
    if (s_.incoming.empty()) {
      if (s_.reader_ended)
        co_return end(std::unexpected(s_.reader_error.value_or(Error("remote_relay_closed"))));
      co_return idle();
    }
    auto m = std::move(s_.incoming.front());
    s_.incoming.pop_front();
    last_seen_ = SteadyClock::now();
    // Done before looking at the content: a binary or unparsable message is ignored, yet it proves
    // the link alive and cancels the awaited ping.
    ping_sent_.reset();
    if (m.kind != RelayMessage::Kind::text) co_return done();
    auto parsed = json::parse(m.data);
    if (!parsed) co_return done();
    const json::Value* type = parsed->find("type");
    if (!type || !type->is_string()) co_return done();
    if (type->as_string() == "incoming") {
      if (const json::Value* conn = parsed->find("conn"); conn && conn->is_string())
        hand_off(state_, conn->as_string(), timing_);
    } else if (type->as_string() == "push_result") {
      settle(*parsed);
    }
    co_return done();
  }

  void settle(const json::Value& result) {
    const json::Value* id = result.find("id");
    if (!id || !id->is_string()) return;
    const json::Value* st = result.find("status");
    // A result without a readable status counts as an error, so the waiting sender still gets an
    // answer.
    const std::string status = st && st->is_string() ? st->as_string() : "error";
    std::optional<std::string> reason;
    if (const json::Value* r = result.find("reason"); r && r->is_string()) reason = r->as_string();
    auto entry = s_.pending.take(id->as_string());
    // No push waits under this id, so there is nobody to answer and nothing is recorded.
    if (!entry) return;
    s_.remote->record_push_outcome(entry->device, status, reason);
    PendingPushes::answer(entry->reply, status, reason);
  }

  asio::awaitable<Turn> ping_deadline() {
    if (ping_sent_ && SteadyClock::now() >= ping_sent_->first + ping_sent_->second)
      co_return end(fail("remote_relay_silent"));
    co_return idle();
  }

  asio::awaitable<Turn> wake_signal() {
    if (!s_.woken) co_return idle();
    // Cleared before anything is awaited, so a wake that arrives during the close or the ping gets
    // a turn of its own.
    s_.woken = false;
    if (!s_.remote->wanted()) {
      co_await close_quietly();
      co_return end(Result<void>{});
    }
    const auto now = SteadyClock::now();
    // With the defaults, a link quiet for 3 s is probed with the 10 s limit, which finds a dead
    // link far sooner than the regular tick. A ping already awaited keeps its own deadline.
    if (!ping_sent_ && now - last_seen_ >= std::min<std::chrono::milliseconds>(timing_.ping, 3s)) {
      if (auto r = co_await ping_within(socket_, timing_.shortl); !r) co_return end(std::move(r));
      ping_sent_.emplace(SteadyClock::now(), timing_.shortl);
    }
    co_return done();
  }

  asio::awaitable<Turn> keep_alive_tick() {
    const auto now = SteadyClock::now();
    if (now < next_tick_) co_return idle();
    // Advances from the planned time and not from `now`, so ticks do not drift; after a delay the
    // missed ones run in the following passes.
    next_tick_ += timing_.ping;
    if (!s_.remote->wanted()) {
      co_await close_quietly();
      co_return end(Result<void>{});
    }
    const auto wall = std::chrono::system_clock::now();
    const auto gap = wall - last_wall_;
    last_wall_ = wall;
    // Wall time that ran backwards or jumped by more than two intervals (30 s by default) suggests
    // a suspended machine or a changed clock. The steady clock may not count a suspend, so
    // last_seen_ could look fresh on a dead link; it is therefore probed at once with the short
    // limit.
    if (gap < std::chrono::system_clock::duration::zero() || gap > 2 * timing_.ping) {
      if (auto r = co_await ping_within(socket_, timing_.shortl); !r) co_return end(std::move(r));
      ping_sent_.emplace(SteadyClock::now(), timing_.shortl);
    } else if (ping_sent_) {
      // While an answer is awaited, further ticks ping again but leave ping_sent_ alone, so
      // repeated pings cannot postpone the deadline.
      if (now >= ping_sent_->first + ping_sent_->second) co_return end(fail("remote_relay_silent"));
      if (auto r = co_await ping_within(socket_, timing_.shortl); !r) co_return end(std::move(r));
    } else if (now - last_seen_ >= timing_.ping) {
      if (auto r = co_await ping_within(socket_, timing_.shortl); !r) co_return end(std::move(r));
      // Example with the defaults and ticks at 0, 15 and 30 s: if the last message came at 1 s,
      // the tick at 15 s sees 14 s of quiet and does nothing, the one at 30 s pings, and without
      // an answer the link ends at 65 s.
      ping_sent_.emplace(SteadyClock::now(), timing_.dead);
    }
    co_return done();
  }

  asio::awaitable<Turn> push_job() {
    auto job = s_.pushes->take();
    if (!job) co_return idle();
    std::string id;
    if (const json::Value* v = job->frame.find("id"); v && v->is_string()) id = v->as_string();
    const std::string text = json::write(job->frame);
    // A result that arrives during this send just waits in `incoming`; settle runs in a later
    // turn, when the push is already in `pending`.
    auto sent = co_await send_within(socket_, text, timing_.shortl);
    if (!sent) {
      // The job has left the queue and is not yet in `pending`, so nothing else would answer its
      // sender.
      PendingPushes::answer(job->reply, "offline", "relay_closed");
      co_return end(fail("remote_relay_closed"));
    }
    // Without an id no push_result could be matched to this push, so its sender is answered now
    // instead of being left waiting.
    if (id.empty())
      PendingPushes::answer(job->reply, "error", "invalid_push_id");
    else
      s_.pending.add(id, std::move(job->device), std::move(job->reply), SteadyClock::now());
    co_return done();
  }

  // Each pass gives every handler one turn, in this order.
  using Handler = asio::awaitable<Turn> (Listener::*)();
  static constexpr std::array<Handler, 5> handlers = {
      &Listener::relay_message, &Listener::ping_deadline, &Listener::wake_signal,
      &Listener::keep_alive_tick, &Listener::push_job};

  Link::State& s_;
  const std::shared_ptr<Link::State>& state_;
  RelaySocket& socket_;
  const Timing& timing_;
  // Starting at the present counts a new link as just heard from.
  SteadyClock::time_point last_seen_ = SteadyClock::now();
  std::chrono::system_clock::time_point last_wall_ = std::chrono::system_clock::now();
  // When the awaited ping was sent and how long its answer may take; empty while no answer is due.
  std::optional<std::pair<SteadyClock::time_point, std::chrono::milliseconds>> ping_sent_;
  SteadyClock::time_point next_tick_ = SteadyClock::now();
};

// Has the relay accept an open host link: the proof of the host key, then
// its "online".
asio::awaitable<Result<void>> introduce(RelaySocket& socket, const remote::Key& host) {
  if (auto proved = co_await prove(socket, host); !proved) co_return proved;
  // The first text message after the proof decides: any type other than "online", or none, is a
  // refusal.
  auto accepted = co_await next_text(socket);
  if (!accepted) co_return std::unexpected(accepted.error());
  if (const json::Value* type = accepted->find("type");
      !type || !type->is_string() || type->as_string() != "online")
    co_return fail("remote_relay_refused");
  co_return Result<void>{};
}

// Serves an accepted host link until it ends: fresh per-link state, the
// push queue and control notices wired to the loop, the reader, then the
// message loop; the queue is withdrawn whatever the end.
asio::awaitable<Result<void>> serve(const std::shared_ptr<Link::State>& s,
                                    const std::shared_ptr<RelaySocket>& socket,
                                    const Timing& timing) {
  auto& remote = *s->remote;
  // Leftovers of the previous link must go, or the new listener would handle old messages or end
  // at once on the old reader's error. `pending` is kept on purpose.
  s->incoming.clear();
  s->reader_ended = false;
  s->reader_error.reset();
  s->control_seen = false;
  // State owns the queue whose callback is made here, so a strong pointer in it would form a cycle
  // and keep State alive.
  std::weak_ptr<Link::State> weak = s;
  auto ex = s->core->executor;
  s->pushes = std::make_shared<phone::RelayPushQueue>([weak, ex] {
    asio::post(ex, [weak] {
      if (auto st = weak.lock()) st->loop.notify();
    });
  });
  socket->on_control = [weak] {
    if (auto st = weak.lock()) {
      st->control_seen = true;
      st->loop.notify();
    }
  };
  // Attached once the queue can notify the loop, so a push offered right away is noticed.
  remote.attach_relay_push(s->pushes);
  asio::co_spawn(ex, read_host_link(s, socket), asio::detached);
  Listener listener(s, socket, timing);
  auto ended = co_await listener.run();
  // Withdrawn from the registry before closing, so the registry no longer holds a queue that
  // nobody empties.
  remote.detach_relay_push(s->pushes.get());
  s->pushes->close();
  s->pushes.reset();
  socket->on_control = nullptr;
  co_return ended;
}

// How one host link ended, and whether the relay had accepted it.
struct LinkEnd {
  Result<void> result;
  // Kept apart from `result` because a link that worked and then broke should start the back-off
  // afresh, unlike one the relay never accepted.
  bool accepted = false;
};

// One host link from opening to its end.
asio::awaitable<LinkEnd> host_link(const std::shared_ptr<Link::State>& s, const Timing& timing) {
  auto& remote = *s->remote;
  remote.set_state("connecting", std::nullopt);
  const std::string url = remote.relay_endpoint() + "/host?key=" + key_query(remote.host_key());
  auto opened = co_await RelaySocket::open(url, connect_limit);
  if (!opened) co_return LinkEnd{std::unexpected(opened.error())};
  std::shared_ptr<RelaySocket> socket = std::move(*opened);
  s->socket = socket.get();
  LinkEnd end;
  end.result = co_await introduce(*socket, remote.host_key());
  // stop may have been called while introduce was awaited; the link is then not announced as
  // online.
  if (end.result && !s->stopping) {
    end.accepted = true;
    remote.set_state("online", std::nullopt);
    end.result = co_await serve(s, socket, timing);
  }
  // Needed after a clean end too: the detached reader holds its own reference to the socket, so
  // dropping ours would not end it.
  socket->kill();
  s->socket = nullptr;
  co_return end;
}

// The wait before the next host link: backing off after failures, a short
// pause after a link that ended cleanly.
asio::awaitable<void> pause_after(Link::State& s, const Result<void>& ended, unsigned& failures) {
  if (!ended) {
    std::fprintf(stderr, "relay host link ended: %s\n", ended.error().chain().c_str());
    // Read before the counter grows, so the first failure waits 1 s and the second 2 s. A wake
    // signal cuts the wait short.
    const auto delay = backoff(failures);
    // Growth stops far beyond the last table entry, so the counter can never wrap back to short
    // delays.
    if (failures < 1000) ++failures;
    s.remote->set_state("failed", ended.error().chain());
    co_await s.sleep(delay);
  } else {
    failures = 0;
    co_await s.sleep(clean_retry);
  }
}

// The link task: while the link is wanted, host links one after another.
asio::awaitable<void> run(std::shared_ptr<Link::State> s) {
  // Read once per task; later changes of the environment do not reach a running link.
  const Timing timing = Timing::from_environment();
  unsigned failures = 0;
  for (;;) {
    if (s->stopping) co_return;
    if (!s->remote->wanted()) {
      s->remote->set_state("off", std::nullopt);
      failures = 0;
      co_await s->sleep(idle_recheck);
      continue;
    }
    const LinkEnd end = co_await host_link(s, timing);
    if (end.accepted) failures = 0;
    // A link killed by stop ends with an error too; leaving here keeps it from being logged and
    // shown as "failed".
    if (s->stopping) co_return;
    co_await pause_after(*s, end.result, failures);
  }
}

}  // namespace

Link::Link(std::shared_ptr<Core> core) : state_(std::make_shared<State>(std::move(core))) {}

// The task holds State and not Link, so dropping the last Link gets here and ends the task.
Link::~Link() { stop(); }

// Returns null when there is no phone registry or no relay configured, so callers must allow for
// having no link.
std::shared_ptr<Link> Link::start(std::shared_ptr<Core> core) {
  // Without a relay there is nothing to link to: no attempts, no failures
  // in the log.
  if (!core->services.phone || !core->services.phone->relay_configured()) return nullptr;
  // The constructor is private, so std::make_shared could not call it.
  auto link = std::shared_ptr<Link>(new Link(std::move(core)));
  auto s = link->state_;
  // The registry keeps the callback, and a weak pointer there does not prolong the life of State.
  std::weak_ptr<State> weak = s;
  auto ex = s->core->executor;
  // The registry raises its wake signal from any thread; the link hears
  // it on the worker.
  s->wake_token = s->remote->wake().watch([weak, ex] {
    asio::post(ex, [weak] {
      if (auto st = weak.lock()) {
        st->woken = true;
        st->loop.notify();
      }
    });
  });
  asio::co_spawn(ex, run(s), asio::detached);
  return link;
}

// Does not wait for the task to finish, and a second call, such as the one from the destructor,
// does nothing.
void Link::stop() {
  auto& s = *state_;
  if (s.stopping) return;
  // Set before the kill and the notify, so whatever coroutine they resume already sees the stop
  // and does not reconnect.
  s.stopping = true;
  s.remote->wake().unwatch(s.wake_token);
  if (s.socket) s.socket->kill();
  // Ends a pause between links, when there is no socket to kill.
  s.loop.notify();
}

}  // namespace tarv::server::remote_link
