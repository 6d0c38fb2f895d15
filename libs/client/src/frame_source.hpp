#pragma once
// The frames one connection's reader takes in: the bridge's standard output
// to its end, then, when that end came from a hand-over, the service's
// socket, the frame cut between the two read on across the cut. Reads take
// what is there in one piece, so a burst of small frames costs one read.
// On the socket the bridge is still watched: its end is the connection's
// end, as when it carried the bytes.
//
// On the socket, reading goes by turns: whoever holds `turn()` reads what
// has arrived and hands each frame on before letting go, so frames are
// handed on once each and in order whichever thread read them. The reader
// thread waits for bytes holding no turn. The UI loop may be lent the
// reading for a short window (while a key's echo is on its way): the reader
// thread then leaves the socket alone, so the loop, waiting on the socket
// itself, is the one the kernel wakes and no thread stands between the
// echo and the window. A loop that does not come within the window gives
// the reading back by letting it pass.
//
// The streams' direct paths (direct_path.hpp) are read by the same turns:
// the socket and every path are in one epoll set, which is what the reader
// thread and a lent loop wait on, so an echo that comes straight from the
// holder wakes the same loop. Descriptors that come with the socket's
// bytes (a path's socket, with its stream's marker) are kept in order for
// the frame that claims them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bridge_process.hpp"
#include "direct_path.hpp"
#include "link_switch.hpp"
#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::client {

class FrameSource {
 public:
  FrameSource(UniqueFd output, std::shared_ptr<LinkSwitch> link);

  enum class Woke { bytes, ended };
  // The reader thread, holding no turn: returns when bytes may have come
  // (at once while on the bridge's output, whose reads wait under the
  // turn), or when the bridge ended. The socket is left alone while the
  // reading is lent.
  std::expected<Woke, std::error_code> wait();

  std::mutex& turn() { return turn_; }

  // With the turn held. The next frame; none when what has arrived is used
  // up (the socket only: on the bridge's output this waits for bytes);
  // `ended` at a clean end between frames; an error for a broken stream (an
  // end inside a frame included). An end once met stays.
  // The reader thread takes nothing more from the socket once the reading
  // is lent, even inside a turn it began before: a frame sent after
  // `lend` returned is the other loop's to read.
  // A frame from a direct path is on its stream's channel and marked
  // `direct`; a path's end comes as a close frame of that stream with
  // `direct_path_closed_reason`.
  struct Took {
    enum class Kind { frame, drained, ended } kind = Kind::drained;
    protocol::Frame frame;
    bool direct = false;
  };
  enum class Taker { reader_thread, lent_loop };
  std::expected<Took, std::error_code> take(Taker taker);
  // With the turn held: the end the bridge's end means for the stream.
  std::expected<Took, std::error_code> finish();
  // With the turn held: whether the stream is on the socket, where a turn
  // never waits.
  bool on_socket() const { return socket_ != nullptr; }

  // Lends the reading to another loop until `now + window` (extending a
  // window still open). False when there is no socket yet.
  bool lend(std::chrono::milliseconds window);
  bool lent() const;
  // A descriptor of the socket (and the direct paths) for a loop to poll,
  // the caller's to close; -1 before the stream is on the socket.
  int dup_socket() const;

  // With the turn held: the oldest descriptor that came with the socket's
  // bytes and no frame has claimed yet; none when none came.
  UniqueFd take_passed();
  // A stream's direct path joins the reading; it leaves at its end (a
  // path that is shut meets it at its next read).
  void add_direct(std::shared_ptr<DirectPath> path);

 private:
  enum class Fill { bytes, drained, ended };
  std::expected<Fill, std::error_code> fill(Taker taker);
  std::expected<Fill, std::error_code> fill_from_socket(Taker taker);
  // The next record of a direct path, when one has any.
  std::optional<Took> take_direct(Taker taker);
  std::expected<Took, std::error_code> end_result();
  void kick() const;

  UniqueFd output_;
  std::shared_ptr<LinkSwitch> link_;
  std::shared_ptr<UniqueFd> socket_;         // set under the turn, once
  std::atomic<int> socket_fd_{-1};           // the same, read without the turn
  UniqueFd kick_;                            // wakes the reader's wait when a lending starts
  std::atomic<std::int64_t> lent_until_{0};  // steady clock nanoseconds
  // Held by `lend` while it starts a window and by the reader thread from
  // its look at the window to the end of its read (which never waits), so
  // that the reader's read comes wholly before a lending or not at all.
  std::mutex lending_;
  std::mutex turn_;
  bool ended_ = false;
  protocol::FrameDecoder decoder_;
  // The socket and every direct path, for the waits; the paths, under
  // `paths_mutex_` (added and removed from any thread); descriptors
  // received, under the turn.
  UniqueFd epoll_;
  mutable std::mutex paths_mutex_;
  std::vector<std::shared_ptr<DirectPath>> paths_;
  std::size_t next_path_ = 0;
  std::deque<UniqueFd> passed_;
  std::array<std::uint8_t, 65536> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace tarv::client
