#pragma once
// "session.open": a repeated request is answered from its receipt; a new one
// is completed from its launcher (canonical folder, resolved program,
// arguments) and, for an agent, has the agent's integration put in place
// before the store records the launch and its holder starts. Blocks (store,
// files, the agent's own program); runs on the blocking pool.

#include "tarv/json/value.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server {

class Core;

// Completes a launch's parameters from its launcher, puts the agent's
// integration in place and checks what the holder will be given (sizes,
// terminal size, program, folder); a refusal leaves the store untouched.
// Opens, restores and restarts all start their program this way. `raw` is
// the request as received.
Result<void> prepare_launch(Core& core, protocol::OpenParams& open, const json::Value& raw);

// `payload` is the request in its canonical form, which the receipt keeps;
// `open` is read from it and completed here.
Result<json::Value> open_session(Core& core, protocol::OpenParams open, const json::Value& payload);

}  // namespace tarv::server
