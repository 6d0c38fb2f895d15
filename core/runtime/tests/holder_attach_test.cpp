// Attaching to a holder that misbehaves: a real Unix socket in a private
// directory, served by a thread that plays the holder's side.

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../src/parts.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace tarv::runtime {
namespace {

class AttachTempDir {
 public:
  AttachTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarv-runtime-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~AttachTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

platform::UniqueFd listen_at(const std::string& path) {
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
  EXPECT_EQ(::listen(fd.get(), 1), 0);
  return fd;
}

// What the fake holder does once it has read the controller's handshake.
using Behaviour = std::function<void(int fd)>;

struct Case {
  std::string name;
  Behaviour behaviour;
  std::string error;
};

void send_json(int fd, std::uint32_t channel, const std::string& text) {
  (void)protocol::write_frame(
      fd, protocol::Frame{channel, 0, protocol::Bytes(text.begin(), text.end())});
}

TEST(HolderAttach, RefusesAHolderThatDoesNotAnswerAsOne) {
  const std::vector<Case> cases = {
      {"closes after the handshake", [](int) {}, "holder baseline ended"},
      {"welcome on the output channel", [](int fd) { send_json(fd, 1, "{}"); },
       "invalid holder welcome"},
      {"welcome that is not one", [](int fd) { send_json(fd, 0, "[]"); }, ""},
  };
  for (const auto& c : cases) {
    AttachTempDir dir;
    holder::Spec spec;
    spec.host_id = "host";
    spec.session_id = "session";
    spec.launch_id = holder::uuid_v4();
    spec.auth_token = "0123456789abcdef0123456789abcdef";
    const auto paths = holder::paths(dir.path(), spec.launch_id);
    spec.endpoint = paths.socket;
    spec.ready = paths.ready;
    auto listener = listen_at(spec.endpoint);
    std::string received;
    std::thread peer([&] {
      platform::UniqueFd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      auto hello = protocol::read_frame(fd.get());
      if (hello && *hello) received.assign((*hello)->payload.begin(), (*hello)->payload.end());
      c.behaviour(fd.get());
    });
    domain::Session session;
    session.session_id = spec.session_id;
    session.launch_id = spec.launch_id;
    auto attached = attach_holder(session, spec);
    peer.join();
    ASSERT_FALSE(attached) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(attached.error().message, c.error) << c.name;
    }
    // The handshake went to a socket and a peer of this user.
    EXPECT_NE(received.find(spec.auth_token), std::string::npos) << c.name;
  }
}

TEST(HolderAttach, NeverSendsTheTokenToSomethingThatIsNotASocket) {
  AttachTempDir dir;
  holder::Spec spec;
  spec.launch_id = holder::uuid_v4();
  spec.auth_token = "0123456789abcdef0123456789abcdef";
  const auto paths = holder::paths(dir.path(), spec.launch_id);
  spec.endpoint = paths.socket;
  spec.ready = paths.ready;
  domain::Session session;
  session.launch_id = spec.launch_id;
  auto missing = attach_holder(session, spec);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("holder connect: ")) << missing.error().message;
}

}  // namespace
}  // namespace tarv::runtime
