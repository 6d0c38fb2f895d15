#pragma once
// The service side of the client's tests. The client starts the relay
// script tests/fake_bridge.py as its bridge child; the relay connects to the
// Unix socket this fake listens on in its data directory, so each test reads
// the client's frames and answers them itself, byte for byte.

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tarv/client/core_client.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace tarv::client::testing {

using namespace std::chrono_literals;

// The relay that only copies, as a bridge that knows no hand-over does.
inline std::filesystem::path relay_bridge() {
  return std::filesystem::path(TARV_TEST_DATA_DIR) / "fake_bridge.py";
}

// The same relay that hands its connection over to the client once the
// service has answered (handing_bridge.py), and one that offers and
// always declines (refusing_bridge.py).
inline std::filesystem::path handing_bridge() {
  return std::filesystem::path(TARV_TEST_DATA_DIR) / "handing_bridge.py";
}
inline std::filesystem::path refusing_bridge() {
  return std::filesystem::path(TARV_TEST_DATA_DIR) / "refusing_bridge.py";
}

// The bridge the tests run against: the copying relay, or with
// TARV_CLIENT_TEST_BRIDGE=handing (the suite's second run) the one that
// hands its connection over, so that every test also holds for a client
// that speaks to the service's socket itself.
inline std::filesystem::path fake_bridge() {
  const char* chosen = std::getenv("TARV_CLIENT_TEST_BRIDGE");
  if (chosen && std::string_view(chosen) == "handing") return handing_bridge();
  return relay_bridge();
}

// The processes of bridges started for `dir` (found by their command line).
inline std::vector<pid_t> bridges_in(const std::filesystem::path& dir) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::FILE* f = std::fopen((entry.path() / "cmdline").c_str(), "rb");
    if (!f) continue;
    std::string line;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) line.append(buf, n);
    std::fclose(f);
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i)
      if (i == line.size() || line[i] == '\0') {
        if (i > start) words.push_back(line.substr(start, i - start));
        start = i + 1;
      }
    const bool connect = std::find(words.begin(), words.end(), "connect") != words.end();
    const bool ours = std::find(words.begin(), words.end(), dir.string()) != words.end();
    if (connect && ours) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

inline bool readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

inline std::string text_of(const protocol::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// One accepted link: what the bridge relays from one client connection.
class ServiceLink {
 public:
  explicit ServiceLink(int fd) : fd_(fd) {}
  ~ServiceLink() { close(); }
  ServiceLink(const ServiceLink&) = delete;
  ServiceLink& operator=(const ServiceLink&) = delete;

  // The next frame; none when the link ended or nothing came in time.
  std::optional<protocol::Frame> read(std::chrono::milliseconds timeout = 5s) {
    if (fd_ < 0 || !readable(fd_, timeout)) return std::nullopt;
    auto frame = protocol::read_frame(fd_);
    if (!frame || !*frame) return std::nullopt;
    return std::move(**frame);
  }

  // The next channel-0 message, parsed; stream frames on the way are kept.
  json::Value read_message(std::chrono::milliseconds timeout = 5s) {
    for (;;) {
      auto frame = read(timeout);
      if (!frame) throw std::runtime_error("no message from the client");
      if (frame->channel != 0) {
        stream_frames.push_back(std::move(*frame));
        continue;
      }
      auto value = json::parse(text_of(frame->payload));
      if (!value) throw std::runtime_error("client sent invalid JSON");
      return std::move(*value);
    }
  }

  // True when the client's side ended (the bridge was killed or closed).
  bool ended(std::chrono::milliseconds timeout = 5s) {
    if (fd_ < 0) return true;
    if (!readable(fd_, timeout)) return false;
    auto frame = protocol::read_frame(fd_);
    return !frame || !*frame;
  }

  void send(const protocol::Frame& frame) { (void)protocol::write_frame(fd_, frame); }
  void send_text(std::string_view text) {
    send(protocol::Frame{0, protocol::frame_kind::data, protocol::Bytes(text.begin(), text.end())});
  }
  void send_raw(std::string_view bytes) {
    (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void reply(const json::Value& id, json::Value result) {
    json::Object o;
    o.set("jsonrpc", "2.0");
    o.set("id", id);
    o.set("result", std::move(result));
    send_text(json::write(json::Value(std::move(o))));
  }
  void reply_error(const json::Value& id, std::string message, std::optional<json::Value> data) {
    json::Object error;
    error.set("code", -32000);
    error.set("message", std::move(message));
    if (data) error.set("data", std::move(*data));
    json::Object o;
    o.set("jsonrpc", "2.0");
    o.set("id", id);
    o.set("error", json::Value(std::move(error)));
    send_text(json::write(json::Value(std::move(o))));
  }
  void notify(std::string method, json::Value params) {
    json::Object o;
    o.set("jsonrpc", "2.0");
    o.set("method", std::move(method));
    o.set("params", std::move(params));
    send_text(json::write(json::Value(std::move(o))));
  }

  // Answers the client's hello as this host and instance.
  void greet(std::string host = "host-a", std::string instance = "instance-1") {
    json::Value hello = read_message();
    if (hello.find("method")->as_string() != "hello") throw std::runtime_error("expected hello");
    json::Object result;
    result.set("protocol_version", 1);
    result.set("host_id", std::move(host));
    result.set("core_instance_id", std::move(instance));
    result.set("core_build", nullptr);
    reply(*hello.find("id"), json::Value(std::move(result)));
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::vector<protocol::Frame> stream_frames;

 private:
  int fd_;
};

class FakeService {
 public:
  FakeService() {
    char dir_template[] = "/tmp/tarv-client-test-XXXXXX";
    if (!::mkdtemp(dir_template)) throw std::runtime_error("mkdtemp failed");
    dir = dir_template;
    listen();
  }
  ~FakeService() {
    stop_listening();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  void listen() {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "core.sock").string();
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
      throw std::runtime_error("cannot listen");
  }

  // No service: the next bridges find no socket and end at once.
  void stop_listening() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    std::error_code ignored;
    std::filesystem::remove(dir / "core.sock", ignored);
  }

  std::unique_ptr<ServiceLink> accept(std::chrono::milliseconds timeout = 5s) {
    if (listener_ < 0 || !readable(listener_, timeout)) return nullptr;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<ServiceLink>(fd);
  }

  std::filesystem::path dir;

 private:
  int listener_ = -1;
};

// A client connected to `service` through a greeted link.
struct Connected {
  std::shared_ptr<CoreClient> client;
  std::unique_ptr<ServiceLink> link;
};

inline Connected connect_ready(FakeService& service, std::string host = "host-a",
                               std::filesystem::path bridge = fake_bridge()) {
  auto connecting =
      std::async(std::launch::async, [&] { return CoreClient::connect(bridge, service.dir); });
  auto link = service.accept();
  if (!link) throw std::runtime_error("the bridge never connected");
  link->greet(std::move(host));
  auto client = connecting.get();
  if (!client) throw std::runtime_error("connect failed: " + client.error().render());
  return {std::move(*client), std::move(link)};
}

// Waits until `check` holds, polling; false after `timeout`.
template <class Check>
bool eventually(Check check, std::chrono::milliseconds timeout = 5s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (check()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return check();
}

// The connection events until one in `state` arrives (that one included).
inline std::vector<ConnectionEvent> events_until(Receiver<ConnectionEvent>& events,
                                                 ConnectionState state,
                                                 std::chrono::milliseconds timeout = 5s) {
  std::vector<ConnectionEvent> seen;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    auto event = events.recv_for(50ms);
    if (!event) continue;
    seen.push_back(*event);
    if (event->state == state) break;
  }
  return seen;
}

}  // namespace tarv::client::testing
