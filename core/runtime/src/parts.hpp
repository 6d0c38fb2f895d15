#pragma once
// The steps of a launch's life the runtime composes: start a holder, attach
// to it, read its stream into the launch's relay.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tarv/domain/session.h"
#include "tarv/holder/records.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/server/error.hpp"
#include "tarv/terminal/terminal.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::runtime {

using server::Error;
using server::fail;
using server::Result;

// Builds the holder's start spec file, writes it owner-only and
// flushed, and starts `tarv-core holder --spec FILE` in a session of its
// own with its standard error appended to the launch's log.
struct Started {
  holder::Spec spec;
  platform::DetachedChild child;
};
Result<Started> start_holder(const std::filesystem::path& data_dir, repository::Repository& store,
                             const domain::Session& session, const protocol::OpenParams& params);

// The spec a launch was started with, read back from its file.
Result<holder::Spec> read_launch_spec(const std::filesystem::path& data_dir,
                                      std::string_view launch_id);

// Rewrites a holder spec without the program's environment: once the holder has
// started it needs none of it again, and it may hold keys.
Result<void> drop_spec_environment(const std::filesystem::path& data_dir, holder::Spec spec);

// One launch's relay: the service's copy of the terminal, fed by the
// holder's stream, and the writing half of the holder connection.
struct Live {
  std::string session_id;
  std::string launch_id;

  std::mutex mutex;  // held only in short sections
  terminal::Terminal terminal;
  std::uint64_t sequence = 0;
  std::uint32_t pid = 0;
  std::uint32_t holder_pid = 0;
  bool ended = false;
  std::optional<std::int32_t> exit_code;
  std::condition_variable ended_changed;

  std::mutex writer_mutex;
  platform::UniqueFd writer;  // empty once taken out

  // Set once a stop has been asked for; the reader reads it after its loop.
  std::atomic<bool> stop_requested{false};

  Live(std::string session, std::string launch, terminal::Terminal t)
      : session_id(std::move(session)), launch_id(std::move(launch)), terminal(std::move(t)) {}

  Result<void> holder_write(std::uint32_t channel, std::uint8_t kind, std::string_view payload);
  // Waits until the reader has ended the relay, at most until `deadline`.
  bool wait_ended(std::chrono::steady_clock::time_point deadline);
};

// A reply for the holder: the sequence it answers (8 bytes, little-endian),
// then its bytes.
std::string sequenced(std::uint64_t sequence, std::string_view bytes);

struct Attached {
  std::shared_ptr<Live> live;
  platform::UniqueFd reader;
};

// Makes the service the holder's controlling peer: the socket's owner and
// the peer's user are checked before the token leaves the service, then
// the welcome, the started marker, the owner record and the snapshot.
Result<Attached> attach_holder(const domain::Session& session, const holder::Spec& spec);

// Reads the holder's frames until its stream ends, then records what was
// learned of the program's end in the store and ends the relay.
void read_holder(repository::Repository& store, std::shared_ptr<Live> live,
                 platform::UniqueFd reader);

}  // namespace tarv::runtime
