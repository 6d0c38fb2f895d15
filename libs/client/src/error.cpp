/*
 * Keeps an error's messages outermost first: wrapping works on a copy, and rendering "c" wrapped
 * in "b", then "a", gives "a: b: c".
 */
#include "tarv/client/error.hpp"

namespace tarv::client {

Error Error::context(std::string outer) const {
  Error wrapped(std::move(outer));
  wrapped.causes_.reserve(causes_.size() + 1);
  wrapped.causes_.push_back(message_);
  wrapped.causes_.insert(wrapped.causes_.end(), causes_.begin(), causes_.end());
  // Wrapping keeps the RPC error, so callers can still inspect it.
  wrapped.rpc_ = rpc_;
  return wrapped;
}

std::string Error::render() const {
  std::string text = message_;
  for (const auto& cause : causes_) {
    text += ": ";
    text += cause;
  }
  return text;
}

}  // namespace tarv::client
