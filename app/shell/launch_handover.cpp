/*
 * Carries one launch request across a local socket and brings one answer back. The sending side
 * encodes the request, connects, writes the line and waits for the reply; the window's side goes
 * through listen, accept_caller and read_request, which replies on the same connection. Both sides
 * frame messages by a newline through read_line and set their timeouts with set_patience. What
 * fails before a connection stands counts as NoWindow, what fails after it as an error.
 */
#include "shell/launch_handover.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "tarv/json/json.hpp"
#include "tarv/platform/endpoint.hpp"
#include "tarv/platform/peer_credentials.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::handover {

namespace fs = std::filesystem;

namespace {

// A request is a folder, a program and its arguments: far below this.
constexpr std::size_t kLineLimit = 256 * 1024;

// The kernel takes a zero timeval to mean no timeout, so anything below 1 ms is raised to 1 ms. A
// patience of 2500 ms becomes 2 s and 500000 µs.
void set_patience(int fd, std::chrono::milliseconds patience) {
  const auto ms = std::max<std::int64_t>(patience.count(), 1);
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A send may take only part of the bytes, so the loop drops what went out and sends the rest.
// MSG_NOSIGNAL turns a peer that has gone into a plain false; without it SIGPIPE could end the
// process.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One line (without its newline); none on a timeout, an error, an end
// before the newline or a line past the limit.
std::optional<std::string> read_line(int fd) {
  std::string line;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    const std::string_view got(buf, static_cast<std::size_t>(n));
    // Whatever follows the newline in the same chunk is dropped: each side sends one line only.
    if (auto end = got.find('\n'); end != std::string_view::npos) {
      line.append(got.substr(0, end));
      return line;
    }
    line.append(got);
    // Looked at after each chunk without a newline, so a peer that never ends its line is given up
    // soon after 256 KiB.
    if (line.size() > kLineLimit) return std::nullopt;
  }
}

}  // namespace

fs::path endpoint(const fs::path& data_dir) { return platform::endpoint(data_dir, "desktop"); }

std::optional<std::string> encode(const LaunchRequest& request) {
  if (!text::is_valid_utf8(request.cwd.native()) || !text::is_valid_utf8(request.command))
    return std::nullopt;
  json::Array args;
  for (const auto& a : request.args) {
    if (!text::is_valid_utf8(a)) return std::nullopt;
    args.emplace_back(a);
  }
  json::Object o;
  o.set("cwd", json::Value(request.cwd.native()));
  o.set("command", json::Value(request.command));
  o.set("args", json::Value(std::move(args)));
  // The reader stops at the first newline, so the JSON must stay on one line; a newline inside an
  // argument has to travel escaped, as JSON strings require.
  return json::write(json::Value(std::move(o))) + "\n";
}

std::optional<LaunchRequest> decode(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto* cwd = parsed->find("cwd");
  const auto* command = parsed->find("command");
  const auto* args = parsed->find("args");
  // All three keys must be there with the right type, even when the argument list is empty. Other
  // keys are ignored.
  if (!cwd || !cwd->is_string() || !command || !command->is_string() || !args || !args->is_array())
    return std::nullopt;
  LaunchRequest out{cwd->as_string(), command->as_string(), {}};
  // A folder the window would take relative to its own directory, or no
  // program at all, is no request a start of ours sends.
  if (!out.cwd.is_absolute() || out.command.empty()) return std::nullopt;
  for (const auto& a : args->as_array()) {
    if (!a.is_string()) return std::nullopt;
    out.args.push_back(a.as_string());
  }
  return out;
}

platform::Result<Handed> hand_over(const fs::path& data_dir, const LaunchRequest& request,
                                   std::chrono::milliseconds patience) {
  auto line = encode(request);
  if (!line) return Handed::NoWindow;
  auto connected = platform::connect_socket(endpoint(data_dir));
  // No window to hand to, whatever kept us from reaching one.
  if (!connected) return Handed::NoWindow;
  const int fd = connected->get();
  // Set before the first byte goes out, so that a window that accepts but then hangs holds up
  // neither the sending nor the wait for the answer.
  set_patience(fd, patience);
  if (!send_all(fd, *line))
    return std::unexpected(platform::Error("the running window did not take the request"));
  auto answer = read_line(fd);
  if (!answer) return std::unexpected(platform::Error("the running window did not answer"));
  if (*answer != "ok")
    return std::unexpected(platform::Error("the running window refused the request"));
  return Handed::Taken;
}

platform::Result<platform::UniqueFd> listen(const fs::path& data_dir) {
  return platform::listen_socket(endpoint(data_dir), platform::ExistingEndpoint::replace_stale);
}

std::optional<platform::UniqueFd> accept_caller(int listener) {
  for (;;) {
    // Blocking once accepted: the caller's read runs on a thread of its own.
    platform::UniqueFd caller(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    // With a non-blocking listener an empty queue also lands here, as EAGAIN, and the empty result
    // ends the loop in Inbox::readable. A caller that hung up while queued (ECONNABORTED) must not
    // end it, since others may be waiting behind.
    if (!caller) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return std::nullopt;
    }
    auto peer = platform::peer_credentials(caller.get());
    // A caller of another user, or one whose credentials cannot be read, is closed when `caller`
    // leaves scope, and the loop turns to the next.
    if (peer && peer->uid == ::geteuid()) return caller;
  }
}

std::optional<LaunchRequest> read_request(platform::UniqueFd caller,
                                          std::chrono::milliseconds patience) {
  set_patience(caller.get(), patience);
  auto line = read_line(caller.get());
  // A timeout, an overlong line and a malformed request all end as the same empty request and get
  // the same "refused".
  auto request = line ? decode(*line) : std::nullopt;
  send_all(caller.get(), request ? "ok\n" : "refused\n");
  return request;
}

}  // namespace tarv::handover
