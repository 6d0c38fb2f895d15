/*
 * Reaches the service's socket, starting the service when nothing listens there, and carries
 * single JSON requests over it. connect_or_start yields a Connected whose started part is set when
 * this process launched the service; connect hands that out as it is, while call adds a handshake
 * and one request. After a failed exchange, explained uses the started part to replace a bare
 * connection error with the reason the child ended. The greeting goes first with id 0, and the
 * request follows with id 1, by which call finds its reply. hello and request_graceful_shutdown
 * work on a descriptor their caller owns and do not close it.
 */
#include "client/client_link.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "service/succession.hpp"
#include "tarv/json/json.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/platform/endpoint.hpp"
#include "tarv/platform/logged_error.hpp"
#include "tarv/platform/own_executable.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/protocol/frame_io.hpp"
#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::server::client {

namespace fs = std::filesystem;

namespace {

// Splits the limit into whole seconds and microseconds: 2500 ms becomes 2 s and 500000 us. Zero
// means no limit. The setting bounds a single blocking send or receive, not a whole exchange, and
// stays on the socket until it is set again.
void set_timeout(int fd, int option, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Only the message of a write error survives here, not its code; handshake needs the code and so
// writes its frame itself.
Result<void> send_json(int fd, const std::string& text) {
  protocol::Frame frame{0, protocol::frame_kind::data, protocol::Bytes(text.begin(), text.end())};
  auto written = protocol::write_frame(fd, frame);
  if (!written) return fail(written.error().message());
  return {};
}

// On a blocking socket an expired SO_RCVTIMEO shows up as EAGAIN or EWOULDBLOCK, hence the "try
// again" codes.
bool timed_out(const std::error_code& ec) {
  return ec == std::errc::resource_unavailable_try_again ||
         ec == std::errc::operation_would_block || ec == std::errc::timed_out;
}

// A refused handshake names the service's reason when it gave one (a
// service that holds all the connections it may says so).
Error handshake_rejected(const json::Value& message) {
  // With no error in the reply, or one that does not decode, this general text stands alone.
  Error e("core handshake rejected");
  if (const json::Value* error = message.find("error"))
    if (auto rpc = json::from_value<protocol::RpcError>(*error)) e.causes.push_back(rpc->message);
  return e;
}

std::string request_text(std::uint64_t id, const std::string& method, json::Value params) {
  return json::to_text(protocol::RpcRequest::make(id, method, std::move(params)));
}

// The version offered here is the one hello and handshake demand back, so the three places change
// together.
json::Value hello_params() {
  json::Object params;
  params.set("protocol_version", 1u);
  return params;
}

}  // namespace

// The limit applies to single socket waits, so the whole exchange may take longer. Both timeouts
// are still set on the descriptor after the return.
Result<protocol::Hello> hello(int fd, std::chrono::milliseconds limit, HelloCheck check) {
  set_timeout(fd, SO_RCVTIMEO, limit);
  set_timeout(fd, SO_SNDTIMEO, limit);
  if (auto r = send_json(fd, request_text(0, "hello", hello_params())); !r)
    return std::unexpected(r.error());
  auto frame = protocol::read_frame(fd);
  if (!frame) return fail(frame.error().message());
  // The outer result carries a read error; an empty inner value means that the peer closed the
  // connection.
  if (!*frame) return fail("core disconnected during handshake");
  if (check == HelloCheck::succession && ((*frame)->channel != 0 || (*frame)->kind != 0))
    return fail("unexpected core handshake frame");
  // The view points into the frame's payload without copying it, so the frame must stay alive
  // while it is parsed.
  auto message = json::parse(std::string_view(
      reinterpret_cast<const char*>((*frame)->payload.data()), (*frame)->payload.size()));
  if (!message) return fail(message.error().text());
  if (check == HelloCheck::succession) {
    const json::Value* id = message->find("id");
    if (!id || id->kind() != json::Kind::U64 || id->as_u64() != 0)
      return fail("unexpected core handshake response");
  }
  const json::Value* result = message->find("result");
  if (!result) return std::unexpected(handshake_rejected(*message));
  // A missing version, a value of another kind and a different number are treated alike. The
  // version is settled before the record is decoded, so a service with another hello layout is
  // reported as a version mismatch, not as a decoding error.
  const json::Value* version = result->find("protocol_version");
  const bool one = version && version->kind() == json::Kind::U64 && version->as_u64() == 1;
  if (!one)
    return fail(check == HelloCheck::call ? "core protocol mismatch"
                                          : "unsupported_protocol_version");
  auto record = json::from_value<protocol::Hello>(*result);
  if (!record) return fail(record.error().text());
  return std::move(*record);
}

// To be sent after hello on the same connection, hence id 1. Success means the service replied
// without an error, not that its process has ended.
Result<void> request_graceful_shutdown(int fd, std::chrono::milliseconds limit) {
  set_timeout(fd, SO_RCVTIMEO, limit);
  set_timeout(fd, SO_SNDTIMEO, limit);
  json::Object params;
  params.set("stop_sessions", false);
  if (auto r = send_json(fd, request_text(1, "core.shutdown", std::move(params))); !r) return r;
  auto frame = protocol::read_frame(fd);
  if (!frame) return fail(frame.error().message());
  if (!*frame) return fail("core disconnected during graceful shutdown");
  if ((*frame)->channel != 0 || (*frame)->kind != 0) return fail("unexpected core shutdown frame");
  auto message = json::parse(std::string_view(
      reinterpret_cast<const char*>((*frame)->payload.data()), (*frame)->payload.size()));
  if (!message) return fail(message.error().text());
  if (message->find("error")) return fail("core refused graceful shutdown");
  return {};
}

namespace {

// Expects the wait status of a process that has ended: on Linux 256 reads as "exit status: 1" and
// 9 as "signal: 9".
std::string exit_text(int status) {
  return WIFEXITED(status) ? "exit status: " + std::to_string(WEXITSTATUS(status))
                           : "signal: " + std::to_string(WTERMSIG(status));
}

// The log is asked first, from the size it had before the start, so that errors of earlier runs
// are left out. The pipe is read only when the log gives no reason.
Error startup_failure(int status, const StartedService& started) {
  std::string text = "core exited during startup (" + exit_text(status) + ")";
  auto reason = platform::logged_error(started.log, started.log_offset);
  if (!reason && started.said) reason = platform::said_error(started.said.get());
  if (reason) text += ": " + *reason;
  return Error(text + "; see " + started.log.string());
}

}  // namespace

// Asks every 10 ms whether the child has ended. The child is checked before the deadline, so one
// that ended at the last moment still gives its reason; one still running leaves the original
// failure in place. Without a child of its own the failure returns at once.
Error explained(Error failure, Connected& connected) {
  if (!connected.started) return failure;
  auto& started = *connected.started;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (auto status = started.child.try_wait()) return startup_failure(*status, started);
    if (std::chrono::steady_clock::now() >= deadline) return failure;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

Result<Connected> connect_or_start(const fs::path& data_dir) {
  const fs::path socket = platform::endpoint(data_dir, "core");
  // No runtime copy of a bundle exists on this platform: the reference
  // build is the running executable.
  if (auto own = platform::own_executable()) {
    // Must come before the connect below, which could otherwise reach the service that is to be
    // replaced. If the own executable cannot be found, this step is skipped and a running service
    // can still be used.
    if (auto retired = succession::retire_replaced(socket, *own); !retired)
      return std::unexpected(retired.error());
  }
  auto stream = platform::connect_socket(socket);
  // The empty second part records that this process did not start the service: explained then has
  // no child to ask, and connect_and_greet may try again.
  if (stream) return Connected{std::move(*stream), std::nullopt};
  // Only an error meaning that nothing listens leads on to a start; another one is returned, so no
  // second service is launched beside one that merely could not be reached.
  if (!platform::nothing_listens(stream.error().errno_value))
    return std::unexpected(std::move(stream.error().error).context("connect to core"));

  if (auto r = platform::private_directory(data_dir); !r) return std::unexpected(r.error());
  const fs::path log = data_dir / "core.log";
  auto log_fd = platform::open_log(log);
  if (!log_fd) return std::unexpected(std::move(log_fd.error()).context(log.string()));
  // Taken before the child starts, so that whatever the child logs lies beyond this offset.
  const auto log_offset = platform::log_size(log);
  auto exe = platform::own_executable();
  if (!exe) return std::unexpected(exe.error());
  platform::Command command{
      *exe, {"serve", "--data-dir", data_dir.string()}, std::nullopt, std::nullopt};
  // A service that cannot write its log (its disk full) repeats its
  // failure on its standard output, which this starter reads.
  int said[2];
  // O_CLOEXEC keeps these descriptors from staying open by accident in a program this process
  // executes.
  if (::pipe2(said, O_CLOEXEC) != 0) return std::unexpected(platform::last_system_error());
  platform::UniqueFd said_read(said[0]), said_write(said[1]);
  // A child that is still running may hold the write end open without writing; a blocking read
  // would then wait for it. The flag affects the read end alone.
  if (::fcntl(said_read.get(), F_SETFL, O_NONBLOCK) != 0)
    return std::unexpected(platform::last_system_error());
  auto child = platform::start(command, log_fd->get(), said_write.get());
  if (!child) return std::unexpected(child.error());
  // While this process holds a write end, the read end cannot reach its end of input. The child
  // has been started with it by now, so this copy can go.
  said_write.reset();
  StartedService started{std::move(*child), log, log_offset, std::move(said_read)};

  std::optional<int> exit_status;
  std::chrono::steady_clock::time_point exited_at;
  // 1000 attempts with 10 ms between them make about 10 s, plus the time the attempts themselves
  // take.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    auto next = platform::connect_socket(socket);
    if (next) return Connected{std::move(*next), std::move(started)};
    if (!platform::nothing_listens(next.error().errno_value))
      return std::unexpected(next.error().error);
    // Once a status is stored the child is not asked again, so exited_at keeps the time its end
    // was first seen.
    if (!exit_status) {
      if ((exit_status = started.child.try_wait())) exited_at = std::chrono::steady_clock::now();
    }
    // The child's end alone is not yet a failure: for another 500 ms the loop goes on connecting,
    // and a service started by someone else in the meantime can still answer on the socket.
    if (exit_status &&
        std::chrono::steady_clock::now() - exited_at >= std::chrono::milliseconds(500))
      return std::unexpected(startup_failure(*exit_status, started));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fail("core startup timed out; see " + log.string());
}

}  // namespace

// No greeting is sent on this path: the bridge passes on the desktop's own hello, and a second one
// from here would put an extra reply in the desktop's stream.
Result<Connected> connect(const fs::path& data_dir) { return connect_or_start(data_dir); }

namespace {

// A failed first exchange; `vanished` when the peer went away without a
// word (the connection reset or closed before any answer).
struct HandshakeFailure {
  Error error;
  bool vanished = false;
  bool explainable = true;  // a service this client started may say why
};

// Covers only the errors; an orderly close arrives as an empty frame, which handshake marks as
// vanished itself.
bool gone(const std::error_code& ec) {
  return ec == std::errc::connection_reset || ec == std::errc::broken_pipe;
}

// Unlike hello, this reports how the exchange failed, from which connect_and_greet decides whether
// to try again, to ask the child or to pass the error on.
std::expected<void, HandshakeFailure> handshake(int fd) {
  // The handshake has no time limit of its own.
  set_timeout(fd, SO_RCVTIMEO, std::chrono::milliseconds(0));
  const std::string text = request_text(0, "hello", hello_params());
  protocol::Frame hello{0, protocol::frame_kind::data, protocol::Bytes(text.begin(), text.end())};
  if (auto written = protocol::write_frame(fd, hello); !written)
    return std::unexpected(
        HandshakeFailure{Error(written.error().message()), gone(written.error())});
  auto frame = protocol::read_frame(fd);
  if (!frame)
    return std::unexpected(HandshakeFailure{Error(frame.error().message()), gone(frame.error())});
  if (!*frame)
    return std::unexpected(HandshakeFailure{Error("core disconnected during handshake"), true});
  auto message = json::parse(std::string_view(
      reinterpret_cast<const char*>((*frame)->payload.data()), (*frame)->payload.size()));
  // From here on the service has answered, so the failures are neither vanished nor explainable:
  // its reply is the reason, and waiting for a child to end would add nothing.
  if (!message)
    return std::unexpected(HandshakeFailure{Error(message.error().text()), false, false});
  const json::Value* result = message->find("result");
  if (!result) return std::unexpected(HandshakeFailure{handshake_rejected(*message), false, false});
  const json::Value* version = result->find("protocol_version");
  if (!version || version->kind() != json::Kind::U64 || version->as_u64() != 1)
    return std::unexpected(HandshakeFailure{Error("core protocol mismatch"), false, false});
  return {};
}

// A connection to the socket of a service that has just ended can reach a
// child of it that still held the listener when it ended (until that child
// replaces its image); the connection is then dropped unanswered. The
// service is looked for, or started, again for a short while: only the
// handshake is repeated, never a request.
Result<Connected> connect_and_greet(const fs::path& data_dir) {
  // Set once, outside the loop, so that it spans the attempts together. It is checked only after a
  // failed greeting and does not cut short a start in progress, which may take longer.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    auto connected = connect_or_start(data_dir);
    if (!connected) return std::unexpected(connected.error());
    auto greeted = handshake(connected->stream.get());
    if (greeted) return std::move(*connected);
    auto& failure = greeted.error();
    // Three things must hold: the peer left without answering, the service was not started here,
    // and time is left. A service started here is not tried again, since its child can tell what
    // went wrong.
    const bool again =
        failure.vanished && !connected->started && std::chrono::steady_clock::now() < give_up;
    if (!again) {
      if (!failure.explainable) return std::unexpected(std::move(failure.error));
      return std::unexpected(explained(std::move(failure.error), *connected));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// The request is sent once. After that a failure is returned and not retried, because the service
// may already have acted on it.
Result<json::Value> call(const fs::path& data_dir, const std::string& method, json::Value params) {
  auto connected = connect_and_greet(data_dir);
  if (!connected) return std::unexpected(connected.error());
  const int fd = connected->stream.get();
  // The reply waits 10 s per frame.
  if (auto r = send_json(fd, request_text(1, method, std::move(params))); !r)
    return std::unexpected(r.error());
  set_timeout(fd, SO_RCVTIMEO, std::chrono::milliseconds(10'000));
  for (;;) {
    // Frames of another channel or kind, and messages with another id, are passed over. Reading
    // the next frame starts a new wait, so the total is not bounded by 10 s.
    auto frame = protocol::read_frame(fd);
    if (!frame) {
      // A timeout says nothing about whether the request was carried out, so the error points to a
      // query instead of a repeat.
      if (timed_out(frame.error())) {
        Error e("RPC result unknown: query the original request");
        e.causes.push_back("deadline has elapsed");
        return std::unexpected(e);
      }
      return fail(frame.error().message());
    }
    if (!*frame) return fail("core disconnected before RPC result");
    if ((*frame)->channel != 0 || (*frame)->kind != 0) continue;
    auto message = json::parse(std::string_view(
        reinterpret_cast<const char*>((*frame)->payload.data()), (*frame)->payload.size()));
    if (!message) return fail(message.error().text());
    const json::Value* id = message->find("id");
    if (!id || id->kind() != json::Kind::U64 || id->as_u64() != 1) continue;
    if (const json::Value* error = message->find("error")) {
      auto rpc = json::from_value<protocol::RpcError>(*error);
      if (!rpc) return fail(rpc.error().text());
      return fail(rpc->message);
    }
    const json::Value* result = message->find("result");
    if (!result) return fail("missing RPC result");
    // Returns a copy, since result points into message, which ends with this pass of the loop.
    return *result;
  }
}

}  // namespace tarv::server::client
