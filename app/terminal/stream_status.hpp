#pragma once
// The words a terminal view shows when its stream does not go on, and what
// the window is told. Pure, so every case is a table row in the tests.

#include <string>
#include <string_view>

namespace tarv::app::terminal {

// A failed attach: the status text, and whether the run left no final
// screen (a read-only view then says RunEnded instead of a status).
struct AttachFailure {
  std::string status;
  bool no_final_screen = false;
};
AttachFailure attach_failure(std::string_view error);

// The status after the service closed the stream with `reason`.
std::string close_status(std::string_view reason, bool observe);

// What a close from the service asks of the window: nothing, a new view
// of the run while it still runs (the viewer fell behind and the service
// gave up its backlog), or a new view whatever the run's phase (its relay
// was lost: the run may go on, or may have ended with a final screen). A
// read-only view asks for nothing.
enum class CloseRebuild : unsigned char { None, WhileRunning, Forced };
CloseRebuild close_rebuild(std::string_view reason, bool observe);

// The status after the stream ended without a close from the service.
std::string ended_status(bool overflowed, bool observe);

}  // namespace tarv::app::terminal
