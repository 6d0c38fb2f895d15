#pragma once
// The bridge's hand-over of its service connection to the desktop.
//
// The desktop starts its bridge with one end of a SOCK_SEQPACKET socket pair
// at descriptor `child_fd` and names it in the variable `fd_variable`. A
// bridge that knows the variable offers the hand-over as soon as it has a
// connection, before it copies a byte of the service's (so a desktop that
// has the answer to its hello also has the offer, or knows there is none).
// Once the service has accepted the desktop's hello, the desktop, which
// writes nothing more to the bridge meanwhile, asks for the connection; the
// bridge copies what is left of its standard input to the service, stops
// reading the service, sends the connected socket (SCM_RIGHTS) and closes
// its standard output. The desktop reads the bridge's output to its end and
// reads on from the socket, a frame cut between the two included. The
// bridge then waits until the desktop closes its end, so the desktop still
// has a process to watch: the bridge's end is the connection's end, as
// before. A bridge that cannot hand over says so and goes on copying; one
// that does not know the variable never offers, and copies as it always did.
//
// Every record on the wire stays what it was: only who carries the bytes
// changes.

#include <expected>
#include <system_error>

namespace tarv::protocol::bridge_handover {

inline constexpr const char* fd_variable = "TARV_BRIDGE_HANDOVER_FD";
inline constexpr int child_fd = 3;

// One byte a message.
enum class Word : char {
  offer = 'o',   // bridge: this bridge can hand its connection over
  take = 't',    // desktop: send the connection now
  socket = 's',  // bridge: here it is (the socket rides along)
  keep = 'k',    // bridge: not now; the copying goes on
};

// Sends one word, never waiting (a word always fits an idle pair).
std::expected<void, std::error_code> say(int fd, Word word);

// Sends `Word::socket` with `socket` attached.
std::expected<void, std::error_code> give(int fd, int socket);

// What one message carried; `closed` when the other side has closed its
// end. A descriptor that came along is close-on-exec and the caller's.
struct Heard {
  bool closed = false;
  char word = 0;
  int fd = -1;
};

// Reads one message; with `wait` false an empty pair is the error
// `operation_would_block`.
std::expected<Heard, std::error_code> hear(int fd, bool wait);

}  // namespace tarv::protocol::bridge_handover
