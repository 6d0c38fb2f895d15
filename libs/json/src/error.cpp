#include "tarv/json/error.hpp"

#include <string>

namespace tarv::json {

std::string Error::text() const {
  if (!at_) return message_;
  return message_ + " at line " + std::to_string(at_->line) + " column " +
         std::to_string(at_->column);
}

Error Error::missing_field(std::string key) {
  Error e(ErrorKind::MissingField, "missing field `" + key + "`");
  e.field_ = std::move(key);
  return e;
}

}  // namespace tarv::json
