#pragma once
// The one Simplified Chinese sentence the desktop shows for a refusal code:
// what was refused, that nothing was done, and what the user can do.

#include <string>
#include <string_view>

#include "tarv/client/error.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv::refusals {

// Total over every refusal; never fails.
std::string_view message(protocol::Refusal refusal);

// How the window words a failed call: the refusal's sentence when the
// service refused it, else `prefix` followed by the error's own text.
std::string failure_text(const client::Error& error, std::string_view prefix);

// Opening a file with its default program failed ("files.open_external").
inline std::string open_external_failure(const client::Error& error) {
  return failure_text(error, "无法打开外部应用：");
}

}  // namespace tarv::refusals
