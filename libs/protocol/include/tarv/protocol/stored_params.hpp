#pragma once
// The check that runs before a request reaches the services dispatcher:
// for the methods that change stored state, the parameters must read as the
// method's record, so a malformed request is refused before anything runs.

#include <optional>
#include <string_view>

#include "tarv/json/json.hpp"

namespace tarv::protocol {

struct StoredParamsCheck {
  // Whether the method is one of those checked here; nothing was read
  // when it is not.
  bool checked = false;
  // The reader's error, unchanged (the caller words the refusal).
  std::optional<json::Error> error;
};

// Reads a copy of `params` as the record of `method` (compared byte for
// byte) and drops it: only success or the error matters.
StoredParamsCheck read_stored_params(std::string_view method, const json::Value& params);

}  // namespace tarv::protocol
