#pragma once
// One controlling service's connection to the holder: the handshake that
// proves it knows the launch's token, the welcome and snapshot, then its
// commands (input, stop, resize, display facts, automatic replies) while a
// writer thread sends the holder's frames back.

#include <cstdint>
#include <memory>

#include "tarv/holder/error.hpp"
#include "tarv/holder/input_queue.hpp"
#include "tarv/holder/pty.hpp"
#include "tarv/holder/records.hpp"
#include "tarv/holder/state.hpp"

namespace tarv::holder {

struct ConnectionContext {
  Spec spec;
  std::shared_ptr<SharedState> shared;
  std::shared_ptr<InputQueue> input;
  std::shared_ptr<Control> control;
  std::uint32_t pid = 0;
  EndHolder end_holder;
};

// Serves one accepted stream until it ends; the caller owns the descriptor.
// The peer's user has been checked by the accept loop.
Status connection(const ConnectionContext& context, int fd);

// Runs `connection` and prints how it ended ("holder core connection
// ended: ..." for an error); closes the descriptor.
void serve_connection(ConnectionContext context, UniqueFd fd);

// True when the received handshake is the Spec's own: the same five keys
// with equal values, the token compared in constant time.
bool handshake_matches(const json::Value& received, const Spec& spec);

}  // namespace tarv::holder
