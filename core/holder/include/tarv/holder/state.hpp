#pragma once
// The holder's shared state: the terminal model, the event sequence, the
// automatic replies not yet delivered, the current controller and the
// program's end. One mutex guards all of it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tarv/holder/frame_queue.hpp"
#include "tarv/holder/input_queue.hpp"
#include "tarv/holder/records.hpp"
#include "tarv/holder/wake.hpp"
#include "tarv/terminal/terminal.hpp"

namespace tarv::holder {

inline constexpr std::uint64_t max_pending_replies = 65'536;

// The current controller as the state sees it.
struct Connection {
  std::shared_ptr<FrameQueue> frames;
  std::uint64_t id = 0;
};

class State {
 public:
  State(terminal::Terminal terminal, const Spec& spec, std::shared_ptr<InputQueue> input);

  terminal::Terminal terminal;
  protocol::DisplayFacts facts;
  std::optional<std::int32_t> exit_code;
  std::uint64_t sequence = 0;
  std::map<std::uint64_t, std::string> pending_replies;
  std::uint64_t pending_reply_bytes = 0;
  std::uint64_t acknowledged_sequence = 0;
  std::optional<Connection> connection;
  std::uint64_t generation = 0;
  std::uint16_t cols = 0, rows = 0;
  bool exited = false;
  bool output_closed = false;
  bool attached = false;
  // Changes since the last checkpoint; the first one wakes `changed`.
  bool checkpoint_pending = false;
  Wake* changed = nullptr;
  std::shared_ptr<InputQueue> input;

  // Moves the event sequence on. Only the first change after a checkpoint
  // wakes the holder's main loop, which schedules the next checkpoint, so
  // an idle holder has nothing to wake for.
  void advance();

  // Hands a frame to the current controller without waiting; a full or
  // closed queue releases that controller.
  void publish(protocol::Frame frame);
  // Keeps automatic replies for the controller under the current sequence.
  // With no controller they go straight to the program, so a program that
  // queries its terminal while no service is attached is still answered and
  // nothing piles up. Returns false when the pending budget is exceeded.
  bool replies(std::string bytes);
  // A controller delivered the reply under `sequence`: drops it and every
  // older entry (they can no longer be delivered).
  void acknowledge(std::uint64_t sequence);
  Welcome welcome(const Spec& spec, std::uint32_t pid, std::string_view snapshot) const;
  // Takes the connection out and kicks it.
  void release_connection();
};

struct SharedState {
  std::mutex mutex;
  State state;
  Wake wake;

  template <class... A>
  explicit SharedState(A&&... a) : state(std::forward<A>(a)...) {
    state.changed = &wake;
  }
};

// Called when a fatal condition ends the holder (status 101); never returns.
using EndHolder = std::function<void(const std::string& reason)>;

// The PTY reader thread's body (see the holder's process description):
// reads the program's output, feeds the model and the controller.
// `panic_on`, when set, aborts the holder when a chunk contains it (tests).
void pty_reader(std::shared_ptr<SharedState> shared, int master,
                std::optional<std::string> panic_on, EndHolder end_holder);

}  // namespace tarv::holder
