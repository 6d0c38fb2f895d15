#pragma once
// The updater's errors are the platform's error values: a code such as
// "update_fetch_failed" as the message, lower-level errors as its causes.

#include <string>

#include "tarv/platform/error.hpp"

namespace tarv::update {

using Error = platform::Error;
template <class T>
using Result = platform::Result<T>;

// An error with `code` as its message and `cause` under it.
inline Error fail(std::string code, std::string cause) {
  Error e(std::move(code));
  e.causes.push_back(std::move(cause));
  return e;
}

// The code of an error: its full text up to the first ":", trimmed.
std::string code_of(const Error& e);

}  // namespace tarv::update
