#pragma once
// "session.read", "attention.ack" and "session.dismiss": the user's
// interactions with a session, answered from their stored outcome when
// repeated, completed with the session of a launch and the time, and
// recorded by the store under the request as it was sent.

#include <cstdint>
#include <string_view>

#include "tarv/json/value.hpp"
#include "tarv/server/error.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::server {

bool is_session_interaction(std::string_view method);

// `now_ms` stands in for "interacted_at_ms" when the caller left it out.
Result<json::Value> interact_with_session(repository::Repository& repo, std::string_view method,
                                          const json::Value& params, std::int64_t now_ms);

}  // namespace tarv::server
