#pragma once
// Reading errors may quote a peer's own strings ("unknown variant `...`",
// "duplicate field `...`"); written raw into a log line, a control
// character in them could forge lines or drive a terminal. These helpers
// make such texts safe to log and to hand back as a refusal.

#include <string>
#include <string_view>

#include "tarv/protocol/refusal.hpp"  // parameter_refusal, for its callers

namespace tarv::protocol {

// The text with every control character (below 0x20, and 0x7f) written as
// "\n", "\t", "\r" or "\u00XX"; a backslash is kept as it is. Other bytes,
// UTF-8 included, pass unchanged.
std::string loggable_text(std::string_view text);

}  // namespace tarv::protocol
