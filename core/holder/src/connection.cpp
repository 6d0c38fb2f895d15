#include "tarv/holder/connection.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <sodium.h>

#include "tarv/protocol/frame_io.hpp"

namespace tarv::holder {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto handshake_limit = std::chrono::seconds(3);
constexpr std::uint32_t max_handshake = 4096;

void set_timeout(int fd, int option, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Reads exactly n bytes before the deadline. 0: done; else an error text;
// "ended" is set when the stream ended before the first byte.
Status read_exact(int fd, std::uint8_t* out, std::size_t n, Clock::time_point deadline,
                  bool& ended) {
  std::size_t done = 0;
  while (done < n) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return fail("deadline has elapsed");
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail_errno(errno, "poll");
    if (r == 0) continue;
    const ssize_t got = ::recv(fd, out + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail_errno(errno);
    }
    if (got == 0) {
      ended = done == 0;
      return fail(done == 0 ? "holder handshake ended" : "unexpected end of file");
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

Result<protocol::Frame> read_handshake(int fd) {
  const auto deadline = Clock::now() + handshake_limit;
  protocol::HeaderBytes header{};
  bool ended = false;
  if (auto r = read_exact(fd, header.data(), header.size(), deadline, ended); !r)
    return std::unexpected(r.error());
  auto decoded = protocol::decode_header(header);
  if (!decoded) return fail(decoded.error().message());
  // Nothing this long can equal the Spec's handshake; refusing it here
  // keeps a stranger from making the holder buffer megabytes.
  if (decoded->length > max_handshake) return fail("holder handshake identity mismatch");
  protocol::Frame frame{decoded->channel, decoded->kind, protocol::Bytes(decoded->length)};
  if (auto r = read_exact(fd, frame.payload.data(), frame.payload.size(), deadline, ended); !r)
    return std::unexpected(r.error());
  if (auto v = protocol::validate_frame(frame); !v) return fail(v.error().message());
  return frame;
}

bool string_equals(const json::Value* v, const std::string& expected) {
  return v && v->is_string() && v->as_string() == expected;
}

std::string text_of(const protocol::Bytes& b) { return std::string(b.begin(), b.end()); }

protocol::Frame json_frame(std::uint32_t channel, std::uint8_t kind, const json::Value& v) {
  const std::string text = json::to_text(v);
  return protocol::Frame{channel, kind, protocol::Bytes(text.begin(), text.end())};
}

std::uint64_t le64(const protocol::Bytes& b) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[static_cast<std::size_t>(i)];
  return v;
}

// The link writer: the welcome and the snapshot within 3 s (the queue's
// writing turn is the writer's from the start, so nothing overtakes them),
// then, each within 2 s, the frames that queue while nobody else holds the
// turn, until kicked, a write fails or the exit notice went out. Ending
// closes the queue and stops the command loop's reads.
void link_writer(int fd, std::shared_ptr<FrameQueue> queue, Welcome welcome, std::string snapshot) {
  set_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(3));
  bool ok = true;
  {
    const std::string text = write_welcome(welcome);
    ok = protocol::write_frame(fd, protocol::Frame{0, 0, protocol::Bytes(text.begin(), text.end())})
             .has_value();
    for (std::size_t at = 0; ok && at < snapshot.size(); at += protocol::max_stream_data) {
      const auto n = std::min<std::size_t>(protocol::max_stream_data, snapshot.size() - at);
      protocol::Frame f{2, 0,
                        protocol::Bytes(snapshot.begin() + static_cast<std::ptrdiff_t>(at),
                                        snapshot.begin() + static_cast<std::ptrdiff_t>(at + n))};
      ok = protocol::write_frame(fd, f).has_value();
    }
  }
  set_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(2));
  if (ok) {
    write_in_turn(*queue, queue->next_in_turn());
    while (auto frame = queue->pop()) write_in_turn(*queue, std::move(frame));
  } else {
    queue->end_turn();
  }
  queue->close();
  ::shutdown(fd, SHUT_RD);
}

class Link {
 public:
  Link(const ConnectionContext& ctx, int fd) : ctx_(ctx), fd_(fd) {}
  Status handshake();
  Status commands();
  void end();

 private:
  Status command(const protocol::Frame& frame);
  Status input(const protocol::Frame& frame);
  Status resize(const protocol::Frame& frame);
  Status facts(const protocol::Frame& frame);
  Status reply(const protocol::Frame& frame);

  const ConnectionContext& ctx_;
  int fd_;
  std::uint64_t id_ = 0;
  std::shared_ptr<FrameQueue> queue_;
  std::thread writer_;
};

Status Link::handshake() {
  auto frame = read_handshake(fd_);
  if (!frame) return std::unexpected(frame.error());
  if (frame->channel != 0 || frame->kind != 0) return fail("holder handshake identity mismatch");
  auto value = json::parse(text_of(frame->payload));
  if (!value) return fail(value.error().text());
  if (!handshake_matches(*value, ctx_.spec)) return fail("holder handshake identity mismatch");

  queue_ = std::make_shared<FrameQueue>(frame_queue_capacity, fd_);
  Welcome welcome;
  std::string snapshot;
  {
    std::lock_guard lock(ctx_.shared->mutex);
    auto& st = ctx_.shared->state;
    if (st.connection) return fail("holder already has a controlling core");
    auto snap = st.terminal.snapshot();
    if (!snap) return fail(snap.error().message);
    snapshot = std::move(*snap);
    welcome = st.welcome(ctx_.spec, ctx_.pid, snapshot);
    id_ = ++st.generation;
    st.attached = true;
    ctx_.shared->wake.signal();
    st.connection = Connection{queue_, id_};
  }
  set_timeout(fd_, SO_RCVTIMEO, std::chrono::milliseconds(0));
  writer_ = std::thread(link_writer, fd_, queue_, std::move(welcome), std::move(snapshot));
  return {};
}

Status Link::commands() {
  for (;;) {
    auto frame = protocol::read_frame(fd_);
    if (!frame) return fail(frame.error().message());
    if (!*frame) return {};
    if (auto r = command(**frame); !r) return r;
  }
}

Status Link::command(const protocol::Frame& frame) {
  {
    std::lock_guard lock(ctx_.shared->mutex);
    const auto& c = ctx_.shared->state.connection;
    if (!c || c->id != id_) return fail("stale holder controller");
  }
  if (frame.channel != 1) return fail("invalid holder command");
  switch (frame.kind) {
    case protocol::frame_kind::data: return input(frame);
    case protocol::frame_kind::close: return ctx_.control->stop();
    case protocol::frame_kind::size: return resize(frame);
    case protocol::frame_kind::facts: return facts(frame);
    case protocol::frame_kind::reply: return reply(frame);
    default: return fail("invalid holder command");
  }
}

Status Link::input(const protocol::Frame& frame) {
  if (ctx_.input->user(text_of(frame.payload)) != InputQueue::Admission::refused) return {};
  json::Object notice;
  notice.set("kind", json::Value("input_rejected"));
  notice.set("reason", json::Value("cli_not_reading_input"));
  std::lock_guard lock(ctx_.shared->mutex);
  ctx_.shared->state.publish(json_frame(0, 0, json::Value(std::move(notice))));
  return {};
}

Status Link::resize(const protocol::Frame& frame) {
  if (frame.payload.size() != 4) return fail("invalid holder size");
  const auto cols = static_cast<std::uint16_t>(frame.payload[0] | (frame.payload[1] << 8));
  const auto rows = static_cast<std::uint16_t>(frame.payload[2] | (frame.payload[3] << 8));
  if (cols < 1 || cols > 1000 || rows < 1 || rows > 1000) return fail("invalid holder size");
  std::lock_guard lock(ctx_.shared->mutex);
  auto& st = ctx_.shared->state;
  auto applied = ctx_.control->resize(cols, rows);
  if (!applied) return std::unexpected(applied.error());
  if (!*applied) return {};
  auto replies = st.terminal.resize(cols, rows);
  if (!replies) return fail(replies.error().message);
  st.advance();
  if (!st.replies(std::move(*replies))) ctx_.end_holder("automatic reply recovery budget exceeded");
  st.cols = cols;
  st.rows = rows;
  json::Object notice;
  notice.set("kind", json::Value("resize"));
  notice.set("sequence", json::Value(st.sequence));
  notice.set("cols", json::Value(std::uint64_t{cols}));
  notice.set("rows", json::Value(std::uint64_t{rows}));
  st.publish(json_frame(0, 0, json::Value(std::move(notice))));
  return {};
}

Status Link::facts(const protocol::Frame& frame) {
  auto read = json::from_bytes<protocol::DisplayFacts>(text_of(frame.payload));
  if (!read) return fail(read.error().text());
  if (!read->validate()) return fail("invalid display facts");
  std::lock_guard lock(ctx_.shared->mutex);
  auto& st = ctx_.shared->state;
  if (*read == st.facts) return {};
  auto bytes = st.terminal.configure_display(*read);
  if (!bytes) return fail(bytes.error().message);
  const bool cells_changed =
      read->cell_width != st.facts.cell_width || read->cell_height != st.facts.cell_height;
  st.facts = *read;
  if (cells_changed) {
    auto more = st.terminal.resize(st.cols, st.rows);
    if (!more) return fail(more.error().message);
    *bytes += *more;
  }
  st.advance();
  if (!st.replies(std::move(*bytes))) ctx_.end_holder("automatic reply recovery budget exceeded");
  json::Object notice;
  notice.set("kind", json::Value("facts"));
  notice.set("sequence", json::Value(st.sequence));
  notice.set("facts", json::to_value(st.facts));
  st.publish(json_frame(0, 0, json::Value(std::move(notice))));
  return {};
}

Status Link::reply(const protocol::Frame& frame) {
  if (frame.payload.size() < 8) return fail("missing automatic reply sequence");
  const std::uint64_t seq = le64(frame.payload);
  std::lock_guard lock(ctx_.shared->mutex);
  auto& st = ctx_.shared->state;
  if (seq <= st.acknowledged_sequence) return {};
  const auto it = st.pending_replies.find(seq);
  const std::string bytes(frame.payload.begin() + 8, frame.payload.end());
  if (it == st.pending_replies.end() || it->second != bytes)
    return fail("automatic reply does not match mirrored query");
  if (auto queued = ctx_.input->automatic(bytes); !queued) return queued;
  st.acknowledge(seq);
  return {};
}

void Link::end() {
  {
    std::lock_guard lock(ctx_.shared->mutex);
    auto& st = ctx_.shared->state;
    if (st.connection && st.connection->id == id_ && id_ != 0) st.connection.reset();
  }
  if (queue_) queue_->kick();
  ::shutdown(fd_, SHUT_RDWR);
  const bool started = writer_.joinable();
  if (started) writer_.join();
  // The PTY reader may be writing its output to this link: the descriptor
  // is closed after this returns, so its turn must be over (the shutdown
  // has ended any write it was waiting in). Before the writer started the
  // turn was the writer's and nobody else could take it.
  if (queue_ && started) queue_->wait_turn_free();
}

}  // namespace

bool handshake_matches(const json::Value& received, const Spec& spec) {
  const auto* o = received.if_object();
  if (!o || o->size() != 5) return false;
  const auto* version = o->find("version");
  if (!version || !version->is_number() || version->number_as_f64() != welcome_version)
    return false;
  if (!string_equals(o->find("host_id"), spec.host_id) ||
      !string_equals(o->find("session_id"), spec.session_id) ||
      !string_equals(o->find("launch_id"), spec.launch_id))
    return false;
  const auto* token = o->find("auth_token");
  if (!token || !token->is_string()) return false;
  const std::string& got = token->as_string();
  return got.size() == spec.auth_token.size() &&
         sodium_memcmp(got.data(), spec.auth_token.data(), got.size()) == 0;
}

Status connection(const ConnectionContext& context, int fd) {
  Link link(context, fd);
  auto result = link.handshake();
  if (result) result = link.commands();
  link.end();
  return result;
}

void serve_connection(ConnectionContext context, UniqueFd fd) {
  auto result = connection(context, fd.get());
  if (!result)
    std::fprintf(stderr, "holder core connection ended: %s\n", result.error().message.c_str());
}

}  // namespace tarv::holder
