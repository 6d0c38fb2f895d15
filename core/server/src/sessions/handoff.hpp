#pragma once
// Hand-off of text into a live agent terminal: "handoff.prepare" checks
// the target and the text and answers a preview whose digest binds both;
// "handoff.commit" repeats every check, records its intent, pastes the
// text once as one bracketed paste (never pressing Enter) and settles its
// receipt. Blocking (store, holder writes): runs on the blocking pool.

#include <string>
#include <string_view>

#include "tarv/json/value.hpp"
#include "tarv/protocol/handoff.hpp"
#include "tarv/server/error.hpp"
#include "tarv/server/live_relay.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::server {

class Core;

// The digest of a preview: SHA-256 over a fixed tag and the length-led
// session id, launch id and text, as 64 lower-case hex digits.
std::string preview_digest(std::string_view session_id, std::string_view launch_id,
                           std::string_view text);

// The target's and the text's checks; the preview.
Result<protocol::HandoffPreview> prepare_handoff(repository::Repository& store,
                                                 const protocol::HandoffPrepareParams& params);

// Either method for the viewer `viewer_key` of `live`; the answer's result.
Result<json::Value> handoff_request(Core& core, std::string_view method, const json::Value& params,
                                    const std::string& viewer_key, LiveRelay& live);

}  // namespace tarv::server
