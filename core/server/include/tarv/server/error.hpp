#pragma once
// The server's errors are the platform's error values: a message led by a
// snake_case code, with its causes below it.

#include "tarv/platform/error.hpp"

namespace tarv::server {

using platform::Error;
using platform::Result;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

}  // namespace tarv::server
