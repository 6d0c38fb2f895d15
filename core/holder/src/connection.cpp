/*
 * Carries one socket connection from its handshake to its close, for a poll loop that asks
 * events() and deadline() and then calls on_readable(), flush() and on_deadline(). Input has two
 * stages: a single handshake frame that claims the one controller slot in State, then decoded
 * command frames that act on the terminal, the program's input or the direct viewers. Output
 * leaves through queue_, which State also reaches through its Connection to publish notices. True
 * keeps the link, false is an orderly end and an error is a failure; close() must follow either
 * ending, so that State drops its pointer to the queue.
 */
#include "tarv/holder/connection.hpp"
#include "tarv/protocol/key_probe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <sodium.h>

#include "tarv/protocol/descriptor_passing.hpp"

namespace tarv::holder {

namespace {

using namespace std::chrono_literals;

// Counted once from the Link's construction and not extended by progress, so a peer that sends its
// handshake byte by byte still has three seconds in all.
constexpr auto handshake_limit = 3s;
// How long a socket may take nothing of its output: the welcome and
// snapshot, then each later frame.
constexpr auto lead_limit = 3s;
constexpr auto frame_limit = 2s;
// Bounds the payload length announced in the header; the header's own bytes are not counted.
constexpr std::uint32_t max_handshake = 4096;
// One read of commands: many keystroke frames, or a piece of a paste. It
// lies on the loop's stack, whose pages stay resident once touched.
constexpr std::size_t command_read = 16'384;
// Descriptors a link may have sent ahead of the commands that name them.
constexpr std::size_t max_passed = 4;
constexpr std::size_t max_direct_viewers = 16;

// An absent field arrives as null and counts as a mismatch, as does a value that is not a string.
bool string_equals(const json::Value* v, const std::string& expected) {
  return v && v->is_string() && v->as_string() == expected;
}

std::string text_of(const protocol::Bytes& b) { return std::string(b.begin(), b.end()); }

protocol::Frame json_frame(std::uint32_t channel, std::uint8_t kind, const json::Value& v) {
  const std::string text = json::to_text(v);
  return protocol::Frame{channel, kind, protocol::Bytes(text.begin(), text.end())};
}

// Little-endian, built from the top byte down: bytes 2C 01 followed by six zeros give 1 after
// index 1, then 1 * 256 + 44 = 300 after index 0. The caller must have checked that b holds at
// least eight bytes.
std::uint64_t le64(const protocol::Bytes& b) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[static_cast<std::size_t>(i)];
  return v;
}

void append_frame(std::string& out, std::uint32_t channel, std::string_view payload) {
  const auto header =
      protocol::encode_header({channel, 0, static_cast<std::uint32_t>(payload.size())});
  out.append(reinterpret_cast<const char*>(header.data()), header.size());
  out.append(payload);
}

// The welcome, then the snapshot in stream frames on channel 2.
std::string opening(const Welcome& welcome, std::string_view snapshot) {
  std::string out;
  const std::string text = write_welcome(welcome);
  // Header room is one for the welcome, one for each full piece and one for a shorter last piece.
  // A snapshot of two and a half pieces gives 2 + 2 = 4 headers, so the large text is not moved
  // while it is being built.
  out.reserve(text.size() + snapshot.size() +
              (snapshot.size() / protocol::max_stream_data + 2) * protocol::frame_header_size);
  append_frame(out, 0, text);
  // An empty snapshot adds no frame at all, so the welcome then stands alone.
  for (std::size_t at = 0; at < snapshot.size(); at += protocol::max_stream_data)
    append_frame(out, 2, snapshot.substr(at, protocol::max_stream_data));
  return out;
}

}  // namespace

// The socket must already be non-blocking: the handshake's recv() passes no flag for it and relies
// on EAGAIN to get back to the loop. The buffer starts at header size because the payload's length
// is not known before the header is in.
Link::Link(UniqueFd fd, Clock::time_point now)
    : fd_(std::move(fd)),
      handshake_deadline_(now + handshake_limit),
      handshake_(protocol::frame_header_size),
      moved_at_(now) {}

short Link::events() const {
  short e = POLLIN;
  // Writability is asked for only while something is queued; an idle socket is nearly always
  // writable, and poll() would return at once over and over.
  if (!queue_.empty()) e |= POLLOUT;
  return e;
}

// After the handshake the limit runs from the last progress in moved_at_, not from each frame.
// With ordinary frames waiting and the last bytes sent at second 10, it falls at second 12. Since
// flush() restarts the clock for a new burst, it has to run after output is queued and before
// on_deadline() is asked, or the age of an earlier burst would count.
Link::Clock::time_point Link::deadline() const {
  if (!controlling()) return handshake_deadline_;
  if (queue_.empty()) return Clock::time_point::max();
  return moved_at_ + (queue_.leading() ? lead_limit : frame_limit);
}

Result<bool> Link::on_deadline(Clock::time_point now) {
  if (now < deadline()) return true;
  return fail("deadline has elapsed");
}

Result<bool> Link::on_readable(ConnectionContext& ctx, Clock::time_point now) {
  if (!controlling()) {
    auto r = read_handshake(ctx);
    // True from the handshake can also mean that more bytes are needed, so controlling() decides
    // whether commands may be read yet.
    if (!r || !*r || !controlling()) return r;
    // The opening has just been queued, so its time limit starts here rather than at the
    // connection's creation.
    moved_at_ = now;
  }
  return read_commands(ctx);
}

Result<bool> Link::read_handshake(ConnectionContext& ctx) {
  // Exactly the handshake frame is read: commands may follow it at once,
  // and they are the decoder's.
  for (;;) {
    // Asks for just the missing bytes. The buffer is larger than what it holds whenever this runs,
    // so a result of zero can only mean that the peer closed.
    const ssize_t got = ::recv(fd_.get(), handshake_.data() + handshake_have_,
                               handshake_.size() - handshake_have_, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return true;
      return fail_errno(errno);
    }
    if (got == 0)
      return fail(handshake_have_ == 0 ? "holder handshake ended" : "unexpected end of file");
    handshake_have_ += static_cast<std::size_t>(got);
    if (handshake_have_ < handshake_.size()) continue;
    // This size means that only the header is in. With a payload the buffer grows and the loop
    // reads on; with length zero the frame is already whole and falls through.
    if (handshake_.size() == protocol::frame_header_size) {
      auto decoded =
          protocol::decode_header(std::span<const std::uint8_t, protocol::frame_header_size>(
              handshake_.data(), protocol::frame_header_size));
      if (!decoded) return fail(decoded.error().message());
      // Nothing this long can equal the Spec's handshake; refusing it here
      // keeps a stranger from making the holder buffer megabytes.
      if (decoded->length > max_handshake) return fail("holder handshake identity mismatch");
      if (decoded->length > 0) {
        handshake_.resize(protocol::frame_header_size + decoded->length);
        continue;
      }
    }
    // The same header bytes were decoded successfully before control got here, which is why this
    // result is used unchecked.
    const auto header =
        protocol::decode_header(std::span<const std::uint8_t, protocol::frame_header_size>(
            handshake_.data(), protocol::frame_header_size));
    protocol::Frame frame{
        header->channel, header->kind,
        protocol::Bytes(handshake_.begin() + protocol::frame_header_size, handshake_.end())};
    handshake_ = {};
    if (auto v = protocol::validate_frame(frame); !v) return fail(v.error().message());
    if (auto a = accept_controller(ctx, frame); !a) return std::unexpected(a.error());
    return true;
  }
}

// Every check and the snapshot come before the first change to State, so a refused or failed
// handshake leaves the present controller and the generation as they were.
Status Link::accept_controller(ConnectionContext& ctx, const protocol::Frame& frame) {
  if (frame.channel != 0 || frame.kind != 0) return fail("holder handshake identity mismatch");
  auto value = json::parse(text_of(frame.payload));
  if (!value) return fail(value.error().text());
  if (!handshake_matches(*value, ctx.spec)) return fail("holder handshake identity mismatch");
  auto& st = ctx.state;
  if (st.connection) return fail("holder already has a controlling core");
  protocol::key_probe::stamp("holder.hello");
  auto snap = st.terminal.snapshot();
  if (!snap) return fail(snap.error().message);
  const Welcome welcome = st.welcome(ctx.spec, ctx.pid, *snap);
  // The opening is queued before the connection is registered, so notices published later can only
  // follow the snapshot they build on.
  queue_.lead(opening(welcome, *snap));
  protocol::key_probe::stamp("holder.welcome");
  // A fresh number per accepted controller lets command() and close() tell this link from another
  // one; close() takes zero to mean never accepted.
  id_ = ++st.generation;
  st.attached = true;
  // State now holds a pointer into this Link, which must therefore stay at its address until
  // close() has cleared it.
  st.connection = Connection{&queue_, id_};
  return {};
}

// Reads until the socket is drained, the peer ends or a command fails. Frames need not match
// reads: one read may hold many, and one frame may span several, with the decoder keeping the
// unfinished part.
Result<bool> Link::read_commands(ConnectionContext& ctx) {
  std::array<std::uint8_t, command_read> buffer;
  for (;;) {
    // A viewer's direct socket rides with the command that names it: every
    // read keeps what came along, or the kernel would drop it.
    std::vector<int> came;
    const auto received = protocol::descriptor_passing::receive(fd_.get(), buffer, false, came);
    // Each descriptor gets an owner before any return below, so a failed read does not leak those
    // that came with it.
    for (int d : came) passed_.emplace_back(d);
    if (passed_.size() > max_passed) return fail("too many descriptors on the holder link");
    if (!received) {
      if (received.error() == std::errc::resource_unavailable_try_again) return true;
      return fail_errno(received.error().value());
    }
    const auto got = static_cast<ssize_t>(*received);
    if (got == 0) {
      // The decoder tells an end between frames, which is orderly, from one that cuts a frame
      // short, which is an error.
      auto end = decoder_.end_of_stream();
      if (!end) return fail(end.error().message());
      return false;
    }
    protocol::ByteView rest(buffer.data(), static_cast<std::size_t>(got));
    while (!rest.empty()) {
      auto used = decoder_.feed(rest);
      if (!used) return fail(used.error().message());
      rest = rest.subspan(*used);
      if (!decoder_.complete()) continue;
      if (auto r = command(ctx, decoder_.take()); !r) return std::unexpected(r.error());
      // A notice that found the queue full released this controller.
      if (queue_.kicked()) return false;
    }
    // A short read means there was no more for now, and poll() reports whatever comes later. A
    // full buffer of 16384 bytes may have left some behind, so it is read again.
    if (static_cast<std::size_t>(got) < buffer.size()) return true;
  }
}

// Channel 0 carries the commands about direct viewers, channel 1 those for the running program. An
// error here ends the whole link, so handlers return success for requests that are merely
// outdated.
Status Link::command(ConnectionContext& ctx, const protocol::Frame& frame) {
  const auto& c = ctx.state.connection;
  if (!c || c->id != id_) return fail("stale holder controller");
  if (frame.channel == 0 && frame.kind == protocol::frame_kind::data) return direct(ctx, frame);
  if (frame.channel != 1) return fail("invalid holder command");
  switch (frame.kind) {
    case protocol::frame_kind::data: return input(ctx, frame);
    case protocol::frame_kind::close: return ctx.control.stop();
    case protocol::frame_kind::size: return resize(ctx, frame);
    case protocol::frame_kind::facts: return facts(ctx, frame);
    case protocol::frame_kind::reply: return reply(ctx, frame);
    default: return fail("invalid holder command");
  }
}

Status Link::input(ConnectionContext& ctx, const protocol::Frame& frame) {
  protocol::key_probe::stamp("holder.in");
  ctx.state.user_input(text_of(frame.payload));
  return {};
}

Status Link::direct(ConnectionContext& ctx, const protocol::Frame& frame) {
  auto value = json::parse(text_of(frame.payload));
  if (!value || !value->is_object()) return fail("invalid holder command");
  const auto* kind = value->find("kind");
  const auto* viewer = value->find("viewer");
  if (!kind || !kind->is_string() || !viewer || viewer->kind() != json::Kind::U64)
    return fail("invalid holder command");
  auto& st = ctx.state;
  const std::uint64_t id = viewer->as_u64();
  // The viewer may have gone before the service heard of it; input and hold commands for an
  // unknown id are therefore accepted without effect.
  const auto it = std::find_if(st.direct.begin(), st.direct.end(),
                               [id](const auto& v) { return v->id() == id; });
  if (kind->as_string() == "direct_input") {
    // The fence: the viewer's keystrokes through the service are written;
    // those it sent straight here follow them.
    if (it != st.direct.end()) st.user_input((*it)->open_input());
    return {};
  }
  if (kind->as_string() == "direct_hold") {
    // The viewer may not type as things stand: its keystrokes wait for
    // the service's judgement, behind whatever the service writes next.
    if (it != st.direct.end()) (*it)->hold_input();
    return {};
  }
  if (kind->as_string() != "direct") return fail("invalid holder command");
  if (passed_.empty()) return fail("direct viewer without its socket");
  // Sockets are matched to commands by order of arrival. This one is taken off before the checks
  // below, so that a viewer turned away does not leave its socket to be picked up by the next
  // command.
  UniqueFd socket = std::move(passed_.front());
  passed_.pop_front();
  if (it != st.direct.end()) return fail("direct viewer already known");
  // As many as a relay has viewers; one more keeps its place at the
  // service, which goes on relaying to it (no marker comes).
  if (st.direct.size() >= max_direct_viewers) return {};
  // The present flags are read first so that setting O_NONBLOCK keeps the others.
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) < 0)
    return fail_errno(errno, "direct viewer socket");
  st.direct.push_back(std::make_unique<DirectViewer>(std::move(socket), id));
  // Everything numbered up to here went to the controller alone; every
  // record after this marker goes to the viewer as well, so the service
  // relays to it exactly up to the marker.
  json::Object marker;
  marker.set("kind", json::Value("direct"));
  marker.set("viewer", json::Value(id));
  marker.set("sequence", json::Value(st.sequence));
  st.publish(json_frame(0, 0, json::Value(std::move(marker))));
  return {};
}

// The payload is two little-endian 16-bit numbers, columns then rows: 2C 01 32 00 is 300 by 50.
// Both must lie in 1 to 1000.
Status Link::resize(ConnectionContext& ctx, const protocol::Frame& frame) {
  if (frame.payload.size() != 4) return fail("invalid holder size");
  const auto cols = static_cast<std::uint16_t>(frame.payload[0] | (frame.payload[1] << 8));
  const auto rows = static_cast<std::uint16_t>(frame.payload[2] | (frame.payload[3] << 8));
  if (cols < 1 || cols > 1000 || rows < 1 || rows > 1000) return fail("invalid holder size");
  auto& st = ctx.state;
  // The control side goes first. If it fails or reports false, the mirrored terminal, the stored
  // size and the viewers stay untouched.
  auto applied = ctx.control.resize(cols, rows);
  if (!applied) return std::unexpected(applied.error());
  if (!*applied) return {};
  auto replies = st.terminal.resize(cols, rows);
  if (!replies) return fail(replies.error().message);
  // The notice below reads st.sequence after this step, so the order must stay.
  st.advance();
  if (!st.replies(std::move(*replies))) ctx.end_holder("automatic reply recovery budget exceeded");
  st.cols = cols;
  st.rows = rows;
  json::Object notice;
  // Direct viewers get the four size bytes as they came, while the controller gets a JSON notice
  // with the sequence.
  st.to_direct(protocol::frame_kind::size,
               std::string_view(reinterpret_cast<const char*>(frame.payload.data()), 4));
  notice.set("kind", json::Value("resize"));
  notice.set("sequence", json::Value(st.sequence));
  notice.set("cols", json::Value(std::uint64_t{cols}));
  notice.set("rows", json::Value(std::uint64_t{rows}));
  st.publish(json_frame(0, 0, json::Value(std::move(notice))));
  return {};
}

Status Link::facts(ConnectionContext& ctx, const protocol::Frame& frame) {
  auto read = json::from_bytes<protocol::DisplayFacts>(text_of(frame.payload));
  if (!read) return fail(read.error().text());
  if (!read->validate()) return fail("invalid display facts");
  auto& st = ctx.state;
  // Repeated facts end here, without a new sequence or a notice.
  if (*read == st.facts) return {};
  auto bytes = st.terminal.configure_display(*read);
  if (!bytes) return fail(bytes.error().message);
  // Compared before st.facts is overwritten, since afterwards both sides would be equal.
  const bool cells_changed =
      read->cell_width != st.facts.cell_width || read->cell_height != st.facts.cell_height;
  st.facts = *read;
  if (cells_changed) {
    // The grid keeps its columns and rows; the call is repeated because the cell size changed. Its
    // output joins the earlier bytes so that both are recorded as one reply.
    auto more = st.terminal.resize(st.cols, st.rows);
    if (!more) return fail(more.error().message);
    *bytes += *more;
  }
  st.advance();
  if (!st.replies(std::move(*bytes))) ctx.end_holder("automatic reply recovery budget exceeded");
  json::Object notice;
  st.to_direct(protocol::frame_kind::facts, protocol::display_facts_text(st.facts));
  notice.set("kind", json::Value("facts"));
  notice.set("sequence", json::Value(st.sequence));
  notice.set("facts", json::to_value(st.facts));
  st.publish(json_frame(0, 0, json::Value(std::move(notice))));
  return {};
}

// The payload is an eight-byte sequence followed by the reply's bytes. With 7 acknowledged, a
// reply for 7 or lower is a repeat and is dropped without comparison; one for 9 must equal the
// pending bytes exactly.
Status Link::reply(ConnectionContext& ctx, const protocol::Frame& frame) {
  if (frame.payload.size() < 8) return fail("missing automatic reply sequence");
  const std::uint64_t seq = le64(frame.payload);
  auto& st = ctx.state;
  if (seq <= st.acknowledged_sequence) return {};
  const auto it = st.pending_replies.find(seq);
  const std::string bytes(frame.payload.begin() + 8, frame.payload.end());
  if (it == st.pending_replies.end() || it->second != bytes)
    return fail("automatic reply does not match mirrored query");
  // Acknowledged only once the input has taken the bytes; if queueing fails, the reply stays
  // pending.
  if (auto queued = st.input.automatic(bytes); !queued) return queued;
  st.acknowledge(seq);
  return {};
}

Result<bool> Link::flush(Clock::time_point now) {
  if (queue_.kicked()) return false;
  if (queue_.empty()) return true;
  // The socket's time limit runs from when output started waiting, not
  // from the last send of an earlier burst.
  if (idle_) moved_at_ = now;
  const auto sent = queue_.send(fd_.get());
  // Only bytes that really left count as progress, so a send that moved nothing does not push the
  // deadline back.
  if (queue_.sent_total() != sent_seen_) {
    sent_seen_ = queue_.sent_total();
    moved_at_ = now;
  }
  idle_ = sent == FrameQueue::Sent::all;
  switch (sent) {
    case FrameQueue::Sent::all:
    case FrameQueue::Sent::partly: return true;
    case FrameQueue::Sent::finished: return false;
    case FrameQueue::Sent::failed: break;
  }
  return fail_errno(errno, "holder link write");
}

// Exactly five fields are accepted, the version, three ids and the token, so an additional field
// is refused even when those five match.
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
  // The sizes are compared first because sodium_memcmp() reads the same number of bytes from both
  // sides. Its running time does not depend on where the tokens differ.
  return got.size() == spec.auth_token.size() &&
         sodium_memcmp(got.data(), spec.auth_token.data(), got.size()) == 0;
}

// A link that was refused closes through here too, so the slot is cleared only when its id is this
// link's own. A second call finds no descriptor and skips the shutdown.
void Link::close(State& state) {
  auto& c = state.connection;
  if (c && id_ != 0 && c->id == id_) c.reset();
  queue_.close();
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
  fd_.reset();
}

}  // namespace tarv::holder
