#pragma once
// The one Simplified Chinese sentence the desktop shows for a refusal code:
// what was refused, that nothing was done, and what the user can do.

#include <string_view>

#include "tarv/protocol/refusal.hpp"

namespace tarv::refusals {

// Total over every refusal; never fails.
std::string_view message(protocol::Refusal refusal);

}  // namespace tarv::refusals
