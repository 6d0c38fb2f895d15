// Attaching to a launch's holder as its controlling peer. The holder's
// socket lies in the data directory; before the launch's token is written
// to it, the socket file must belong to this user and so must the process
// that accepted the connection, so a stranger's socket never learns it.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "parts.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/json/json.hpp"
#include "tarv/platform/boot_id.hpp"
#include "tarv/platform/peer_credentials.hpp"
#include "tarv/platform/process_identity.hpp"
#include "tarv/protocol/frame_io.hpp"
#include "tarv/protocol/key_probe.hpp"

namespace tarv::runtime {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto handshake_limit = holder_send_limit;
constexpr auto welcome_limit = 3s;
constexpr auto snapshot_limit = 3s;
constexpr std::string_view deadline_text = "deadline has elapsed";

// A holder whose backlog is full (it is stopped, or stuck) makes connect
// wait; the send time-out bounds that wait as it bounds the handshake.
Result<platform::UniqueFd> connect_socket(const std::string& path, Clock::duration limit) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return fail("holder socket path too long");
  std::memcpy(addr.sun_path, path.data(), path.size());
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail(std::strerror(errno));
  set_socket_timeout(fd.get(), SO_SNDTIMEO, limit);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    if (errno == EAGAIN || errno == EINPROGRESS) return fail(std::string(deadline_text));
    return fail(std::string("holder connect: ") + std::strerror(errno));
  }
  return fd;
}

// Both ends must be this user's: the socket file (not a link to one) and
// the process on the other side of the connection.
Result<pid_t> checked_peer(int fd, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return fail(std::string("holder socket: ") + std::strerror(errno));
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
    return fail("holder socket is not owned by this user");
  auto peer = platform::peer_credentials(fd);
  if (!peer) return std::unexpected(peer.error());
  if (peer->uid != ::geteuid()) return fail("holder peer is not this user");
  if (peer->pid <= 0) return fail("local peer PID unavailable");
  return peer->pid;
}

Error io_error(const std::error_code& ec) {
  if (ec == std::errc::resource_unavailable_try_again || ec == std::errc::operation_would_block ||
      ec == std::errc::timed_out)
    return Error(std::string(deadline_text));
  return Error(ec.message());
}

// One frame before `deadline`; nothing at a clean end of the stream.
Result<std::optional<protocol::Frame>> frame_before(int fd, Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return fail(std::string(deadline_text));
  set_socket_timeout(fd, SO_RCVTIMEO, left);
  auto frame = protocol::read_frame(fd);
  if (!frame) return std::unexpected(io_error(frame.error()));
  return std::move(*frame);
}

bool string_is(const json::Value* v, const std::string& expected) {
  return v && v->is_string() && v->as_string() == expected;
}

std::optional<std::uint64_t> unsigned_of(const json::Value* v) {
  if (!v) return std::nullopt;
  if (v->kind() == json::Kind::U64) return v->as_u64();
  if (v->kind() == json::Kind::I64 && v->as_i64() >= 0)
    return static_cast<std::uint64_t>(v->as_i64());
  return std::nullopt;
}

Result<void> check_started_marker(const holder::Spec& spec, const holder::Welcome& welcome,
                                  pid_t peer, json::Value& marker) {
  auto text = holder::read_file(holder::sibling(spec.ready, "started"));
  if (!text) return fail(std::string("holder started marker: ") + std::strerror(text.error()));
  auto parsed = json::parse(*text);
  if (!parsed) return fail(parsed.error().message());
  marker = std::move(*parsed);
  const auto holder_pid = unsigned_of(marker.find("holder_pid"));
  const bool same = welcome.holder_pid == static_cast<std::uint32_t>(peer) && holder_pid &&
                    *holder_pid == static_cast<std::uint64_t>(peer) &&
                    string_is(marker.find("host_id"), spec.host_id) &&
                    string_is(marker.find("session_id"), spec.session_id) &&
                    string_is(marker.find("launch_id"), spec.launch_id) &&
                    string_is(marker.find("auth_token"), spec.auth_token);
  if (!same) return fail("holder physical owner differs from its one-shot launch claim");
  return {};
}

Result<void> check_owner(const holder::Spec& spec, const holder::Welcome& welcome, pid_t peer,
                         const json::Value& marker) {
  auto text = holder::read_file(holder::sibling(spec.ready, "owner"));
  if (!text) return fail(std::string("holder owner record: ") + std::strerror(text.error()));
  auto owner = holder::read_owner(*text);
  if (!owner) return fail(owner.error().message);
  if (auto v = owner->validate(spec); !v) return fail(v.error().message);
  if (owner->spawn_failed) return fail("holder_start_failed: holder recorded pre-spawn failure");
  if (!owner->holder) return fail("holder creation identity unavailable");
  const auto boot = platform::boot_id();
  const auto inspected = platform::inspect(static_cast<std::uint32_t>(peer));
  const bool same = boot && *boot == *spec.boot_id &&
                    inspected.kind == platform::Inspection::Kind::known &&
                    inspected.start_key == owner->holder->start_key &&
                    owner->holder->pid == static_cast<std::uint32_t>(peer) &&
                    string_is(marker.find("holder_start_key"), owner->holder->start_key) &&
                    (!owner->cli || owner->cli->pid == welcome.pid);
  if (!same) return fail("holder boot or process creation identity mismatch");
  return {};
}

Result<std::string> receive_snapshot(int fd, std::uint64_t size, Clock::time_point deadline) {
  if (size > holder::max_snapshot_bytes) return fail("holder snapshot framing mismatch");
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    auto frame = frame_before(fd, deadline);
    if (!frame) return std::unexpected(frame.error());
    if (!*frame) return fail("holder snapshot truncated");
    const auto& f = **frame;
    if (f.channel != 2 || f.kind != protocol::frame_kind::data ||
        f.payload.size() > size - bytes.size())
      return fail("holder snapshot framing mismatch");
    bytes.append(f.payload.begin(), f.payload.end());
  }
  return bytes;
}

// The service's model of the holder's terminal. A holder that has shown
// nothing yet (a new launch's first attach) sends the envelope of a
// terminal made from its spec: the model is made the same way rather than
// decoded, when the envelope proves it is that one.
terminal::Result<terminal::Terminal::ForController> controller_model(
    const holder::Spec& spec, const holder::Welcome& welcome, std::string_view envelope,
    std::optional<terminal::Terminal>& made) {
  if (made)
    if (auto onto = terminal::Terminal::restore_onto(envelope, std::move(*made), welcome.facts))
      return std::move(*onto);
  if (welcome.sequence == 0)
    if (auto fresh = terminal::Terminal::fresh_for_controller(envelope, spec.cols, spec.rows,
                                                              spec.facts, welcome.facts))
      return std::move(*fresh);
  return terminal::Terminal::restore_for_controller(envelope, welcome.facts);
}

}  // namespace

void set_socket_timeout(int fd, int option, std::chrono::steady_clock::duration limit) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(us / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
  if (us > 0 && tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

Result<Attached> attach_holder(const domain::Session& session, const holder::Spec& spec,
                               std::optional<Clock::time_point> deadline,
                               std::chrono::milliseconds welcome_grace,
                               std::optional<terminal::Terminal> made) {
  // Each step has its own limit; a caller's deadline cuts every one short.
  auto until = [&](Clock::duration limit) {
    const auto own = Clock::now() + limit;
    return deadline ? std::min(own, *deadline) : own;
  };
  auto handshake_left = until(handshake_limit) - Clock::now();
  if (handshake_left <= Clock::duration::zero()) return fail(std::string(deadline_text));
  auto fd = connect_socket(spec.endpoint, handshake_left);
  if (!fd) return std::unexpected(fd.error());
  auto peer = checked_peer(fd->get(), spec.endpoint);
  if (!peer) return std::unexpected(peer.error());
  protocol::key_probe::stamp("attach.connected");

  handshake_left = until(handshake_limit) - Clock::now();
  if (handshake_left <= Clock::duration::zero()) return fail(std::string(deadline_text));
  set_socket_timeout(fd->get(), SO_SNDTIMEO, handshake_left);
  const std::string hello = json::to_text(holder::handshake(spec));
  if (auto w = protocol::write_frame(
          fd->get(), protocol::Frame{0, 0, protocol::Bytes(hello.begin(), hello.end())});
      !w)
    return std::unexpected(io_error(w.error()));

  auto first = frame_before(fd->get(), until(welcome_limit + welcome_grace));
  if (!first) return std::unexpected(first.error());
  if (!*first) return fail("holder baseline ended");
  if ((*first)->channel != 0 || (*first)->kind != 0) return fail("invalid holder welcome");
  auto welcome = holder::read_welcome(std::string_view(
      reinterpret_cast<const char*>((*first)->payload.data()), (*first)->payload.size()));
  if (!welcome) return fail(welcome.error().message);
  protocol::key_probe::stamp("attach.welcome");
  if (auto v = welcome->validate(spec); !v) return fail(v.error().message);

  json::Value marker;
  if (auto c = check_started_marker(spec, *welcome, *peer, marker); !c)
    return std::unexpected(c.error());
  if (spec.boot_id) {
    if (auto c = check_owner(spec, *welcome, *peer, marker); !c) return std::unexpected(c.error());
  }
  if (session.pid && *session.pid != welcome->pid)
    return fail("holder physical PID differs from durable launch");

  protocol::key_probe::stamp("attach.checked");
  auto snapshot = receive_snapshot(fd->get(), welcome->snapshot_bytes, until(snapshot_limit));
  if (!snapshot) return std::unexpected(snapshot.error());
  if (holder::sha256_hex(*snapshot) != welcome->snapshot_sha256)
    return fail("holder snapshot hash mismatch");

  if (auto v = welcome->facts.validate(); !v) return fail(v.error().message());
  protocol::key_probe::stamp("attach.snapshot");
  auto restored = controller_model(spec, *welcome, *snapshot, made);
  if (!restored) return fail(restored.error().message);
  protocol::key_probe::stamp("attach.model");

  // The reader owns the connection; the relay writes through a second
  // descriptor of it, so either side can be closed on its own.
  set_socket_timeout(fd->get(), SO_RCVTIMEO, Clock::duration::zero());
  // Writes to the holder keep the full handshake limit however little of
  // a caller's deadline was left for the attach.
  set_socket_timeout(fd->get(), SO_SNDTIMEO, handshake_limit);
  platform::UniqueFd writer(::fcntl(fd->get(), F_DUPFD_CLOEXEC, 0));
  if (!writer) return fail(std::strerror(errno));
  auto live =
      std::make_shared<Live>(session.session_id, session.launch_id, std::move(restored->terminal));
  live->sequence = welcome->sequence;
  live->pid = welcome->pid;
  live->holder_pid = welcome->holder_pid;
  // The holder's size as it stands: the size owners' choices are measured
  // against it, and a change of cell size lays the model out again at it.
  live->view.holder_size = {welcome->cols, welcome->rows};
  live->writer = std::move(writer);
  for (const auto& reply : welcome->pending_replies) {
    const std::string_view bytes(reinterpret_cast<const char*>(reply.bytes.data()),
                                 reply.bytes.size());
    if (auto w =
            live->holder_write(1, protocol::frame_kind::reply, sequenced(reply.sequence, bytes));
        !w)
      return std::unexpected(w.error());
  }
  return Attached{std::move(live), std::move(*fd), std::move(restored->title)};
}

}  // namespace tarv::runtime
