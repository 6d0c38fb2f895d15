#include "bridge_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tarv/platform/spawn_signals.hpp"
#include "tarv/protocol/bridge_handover.hpp"

extern char** environ;

namespace tarv::client {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

BridgeChild& BridgeChild::operator=(BridgeChild&& other) noexcept {
  if (this != &other) {
    kill_and_reap();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

void BridgeChild::kill_and_reap() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

std::expected<Pipe, std::error_code> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_error());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

struct SocketPair {
  UniqueFd ours;
  UniqueFd theirs;
};

// Message by message, so that one word is one read and the socket rides
// with its word.
std::expected<SocketPair, std::error_code> make_handover_pair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
    return std::unexpected(last_error());
  return SocketPair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The desktop's environment with the hand-over descriptor named (any name
// of it the desktop itself inherited replaced).
struct BridgeEnvironment {
  std::string handover;
  std::vector<char*> entries;

  BridgeEnvironment() {
    namespace handover_words = protocol::bridge_handover;
    const std::string prefix = std::string(handover_words::fd_variable) + "=";
    handover = prefix + std::to_string(handover_words::child_fd);
    for (char** entry = environ; entry && *entry; ++entry)
      if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) entries.push_back(*entry);
    entries.push_back(handover.data());
    entries.push_back(nullptr);
  }
};

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::expected<SpawnedBridge, std::error_code> spawn_bridge(const std::filesystem::path& executable,
                                                           const std::filesystem::path& data_dir) {
  auto input = make_pipe();
  if (!input) return std::unexpected(input.error());
  auto output = make_pipe();
  if (!output) return std::unexpected(output.error());
  auto errors = make_pipe();
  if (!errors) return std::unexpected(errors.error());
  auto handover = make_handover_pair();
  if (!handover) return std::unexpected(handover.error());

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, input->read_end.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output->write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, errors->write_end.get(), STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, handover->theirs.get(),
                                   protocol::bridge_handover::child_fd);
  // The desktop ignores SIGPIPE and its writer threads briefly block it; the
  // service must start with neither.
  platform::spawn_with_default_signals(setup.attributes);

  const std::string program = executable.string();
  const std::string dir = data_dir.string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("connect"),
                          const_cast<char*>("--data-dir"), const_cast<char*>(dir.c_str()), nullptr};
  BridgeEnvironment environment;
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                               argv.data(), environment.entries.data());
  if (rc != 0) return std::unexpected(std::error_code(rc, std::system_category()));
  // Our end of the child's standard input is non-blocking: a key is written
  // from the typing thread only when the pipe has room for it whole, and
  // the writer thread waits for room itself. The child's end is a
  // description of its own and stays blocking.
  const int flags = ::fcntl(input->write_end.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(input->write_end.get(), F_SETFL, flags | O_NONBLOCK);
  return SpawnedBridge{BridgeChild(pid), std::move(input->write_end), std::move(output->read_end),
                       std::move(errors->read_end), std::move(handover->ours)};
}

}  // namespace tarv::client
