#pragma once
// "remote.sidebar": the session overview a paired phone shows, built from
// one snapshot of the store with the same grouping, folding and status
// words as the desktop's sidebar, plus the built-in launchers' marks and
// the theme the desktop shows. The request's params are not read.

#include <cstdint>

#include "tarv/json/value.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server {

class Core;

// `now_ms`: the time the rows are folded at (milliseconds since the epoch).
// A store that cannot give its snapshot fails the request with its error.
Result<json::Value> remote_sidebar(const Core& core, std::int64_t now_ms);

}  // namespace tarv::server
