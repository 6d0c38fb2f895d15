#pragma once
// The holder's state: the terminal model, the event sequence, the
// automatic replies not yet delivered, the current controller and the
// program's end. The holder's one loop owns it: nothing else touches it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/holder/direct_viewer.hpp"
#include "tarv/holder/frame_queue.hpp"
#include "tarv/holder/input_queue.hpp"
#include "tarv/holder/records.hpp"
#include "tarv/terminal/terminal.hpp"

namespace tarv::holder {

inline constexpr std::uint64_t max_pending_replies = 65'536;

// The current controller as the state sees it: its link's outgoing queue
// (the link clears this before its queue goes) and its generation.
struct Connection {
  FrameQueue* frames = nullptr;
  std::uint64_t id = 0;
};

class State {
 public:
  State(terminal::Terminal terminal, const Spec& spec, InputQueue& input);

  terminal::Terminal terminal;
  protocol::DisplayFacts facts;
  std::optional<std::int32_t> exit_code;
  std::uint64_t sequence = 0;
  // The PTY is read into this, kept from read to read, so that a read
  // allocates only its frame, of the length it read. Left uninitialised:
  // only the pages reads have filled become the holder's (an idle shell's
  // prompt fills one, not the whole chunk).
  std::unique_ptr<std::uint8_t[]> read_buffer;
  // Bytes the program has written, all told.
  std::uint64_t output_bytes = 0;
  std::map<std::uint64_t, std::string> pending_replies;
  std::uint64_t pending_reply_bytes = 0;
  std::uint64_t acknowledged_sequence = 0;
  std::optional<Connection> connection;
  std::uint64_t generation = 0;
  std::uint16_t cols = 0, rows = 0;
  bool exited = false;
  bool output_closed = false;
  bool attached = false;
  // Changes since the last checkpoint: the loop schedules the next
  // checkpoint only then, so an idle holder has nothing to wake for.
  bool checkpoint_pending = false;
  InputQueue& input;
  // Viewers that read the stream from the holder itself, beside the
  // controller (which still gets every frame and feeds the service's model).
  std::vector<std::unique_ptr<DirectViewer>> direct;

  // Moves the event sequence on and marks the screen as changed.
  void advance();

  // Hands a frame to the current controller without waiting; a full or
  // closed queue releases that controller.
  void publish(protocol::Frame frame);
  // Hands the controller the exit notice behind everything queued, even
  // when its queue is full: the end must not be lost for a slot.
  void publish_last(protocol::Frame frame);
  // Keeps automatic replies for the controller under the current sequence.
  // With no controller they go straight to the program, so a program that
  // queries its terminal while no service is attached is still answered and
  // nothing piles up. Returns false when the pending budget is exceeded.
  bool replies(std::string bytes);
  // A controller delivered the reply under `sequence`: drops it and every
  // older entry (they can no longer be delivered).
  void acknowledge(std::uint64_t sequence);
  Welcome welcome(const Spec& spec, std::uint32_t pid, std::string_view snapshot) const;
  // Takes the connection out and kicks its link.
  void release_connection();
  // Hands a record of the stream to every direct viewer, as the service
  // would relay it to a viewer; without `send` it waits for the loop's
  // flush at the end of its turn.
  void to_direct(std::uint8_t kind, std::string_view payload, bool send = true);
  // Whether the direct viewers hold the program's output: one more than
  // `direct::pace_high` bytes behind holds it until all are back within
  // `direct::pace_low`.
  bool direct_holds();
  // A viewer's keystrokes, for the program; a refusal is noticed to the
  // controller once.
  void user_input(std::string bytes);

 private:
  bool direct_holding_ = false;
};

// Called when a fatal condition ends the holder (status 101); never returns.
using EndHolder = std::function<void(const std::string& reason)>;

}  // namespace tarv::holder
