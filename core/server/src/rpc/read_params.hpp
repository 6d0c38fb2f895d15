#pragma once
// A method's params record as the service's handlers read it: a reader's
// error becomes the refusal the caller gets ("<field>_required" or
// "invalid_params: ...").

#include <utility>

#include "tarv/json/json.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server {

template <class T>
Result<T> read_params(const json::Value& params) {
  auto read = json::from_value<T>(params);
  if (!read) return fail(protocol::parameter_refusal(read.error()));
  return std::move(*read);
}

}  // namespace tarv::server
