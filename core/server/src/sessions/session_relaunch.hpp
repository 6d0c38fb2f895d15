#pragma once
// Running a session's program again: "session.restart" stops the live
// launch of an agent session and opens a new one under one receipt, an
// intent recorded before anything is stopped letting a retry continue where
// an interrupted request stopped; "session.restore" opens a session whose
// program has ended again from its recovery plan.
//
// Both block (store calls, the stop, the wait for the old launch's end, the
// open) and run on the blocking pool.

#include <chrono>
#include <string>
#include <string_view>

#include "tarv/json/value.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server {

class Core;

Result<json::Value> restart_session(Core& core, const json::Value& params);
Result<json::Value> restore_session(Core& core, const json::Value& params);

// Waits until the store shows the launch's processes gone, at most
// `limit`; true when they are. Single waits last at most 100 ms.
Result<bool> wait_for_launch_end(Core& core, std::string_view launch_id,
                                 std::chrono::milliseconds limit);

// "restart-stop-" and the hex SHA-256 of the restart's request id: a
// repeated restart repeats the same stop, whose receipt makes it idempotent.
std::string restart_stop_id(std::string_view request_id);

}  // namespace tarv::server
