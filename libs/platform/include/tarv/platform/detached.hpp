#pragma once
// Child processes: long-lived detached children that outlive their starter
// (the service, the terminal holders), and short helper runs whose output is
// wanted, with a hard time limit and no surviving descendants.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarv/platform/error.hpp"

namespace tarv::platform {

// What to run. The environment travels in the child's environment block,
// never on its command line; `environment` unset inherits the starter's.
struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;                        // without the program name
  std::optional<std::vector<std::string>> environment;  // "NAME=VALUE" entries
  std::optional<std::filesystem::path> working_directory;
};

// A started child in a session of its own. Dropping an unreaped handle
// hands the child to the process's one reaper thread, so no zombie stays
// behind and no thread waits per child.
class DetachedChild {
 public:
  DetachedChild(DetachedChild&& other) noexcept;
  DetachedChild& operator=(DetachedChild&&) = delete;
  DetachedChild(const DetachedChild&) = delete;
  ~DetachedChild();

  pid_t pid() const { return pid_; }
  // Polls without blocking: the wait status once the child has ended. The
  // handle is then reaped and its drop does nothing more.
  std::optional<int> try_wait();

 private:
  friend Result<DetachedChild> start(const Command&, int, int);
  friend Result<DetachedChild> start_handing_processors(const Command&, int);
  explicit DetachedChild(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Standard input and output from/to /dev/null, standard error to `stderr_fd`,
// a new session (setsid) between fork and exec.
Result<DetachedChild> start(const Command& command, int stderr_fd);
// The same with standard output to `stdout_fd`.
Result<DetachedChild> start(const Command& command, int stderr_fd, int stdout_fd);
// As the first, for a program of ours that calls take_handed_processors
// (start_here.hpp) before anything else: it runs from its exec on the
// processor this thread leaves idle, and takes this thread's set back
// from its environment.
Result<DetachedChild> start_handing_processors(const Command& command, int stderr_fd);

struct Helper {
  int status = 0;  // the wait status
  std::string out;
  std::string err;
};

// Runs a helper in a process group of its own; its output is captured up to
// `cap` bytes per stream. Nothing when the time ran out. The whole group is
// killed afterwards either way, so no descendant outlives the run.
// `max_file_size` caps every file the helper writes (RLIMIT_FSIZE): a write
// past it fails with EFBIG, so a download cannot fill the disk whatever the
// server says about its length.
Result<std::optional<Helper>> run_helper(const Command& command, std::chrono::nanoseconds limit,
                                         std::size_t cap,
                                         std::optional<std::uint64_t> max_file_size = {});

// An absolute path naming an existing regular file with an execute bit.
Result<void> executable(const std::filesystem::path& path);

// How many sessions may be live at once: TARV_MAX_LIVE_SESSIONS when it is
// a number in 1..=1024, else half the machine's pseudo-terminal limit
// (rounded up, clamped to 1..=256; 256 when unreadable).
unsigned live_session_limit();

// The two halves, for tests.
std::optional<unsigned> parse_live_session_override(std::string_view text);
unsigned platform_session_limit(std::optional<long long> pty_max);

}  // namespace tarv::platform
