#include "tarv/repository/error.hpp"

namespace tarv::repository {

std::string_view Error::code() const {
  std::string_view m = message_;
  return m.substr(0, m.find(':'));
}

Error Error::with_context(std::string_view context) const {
  std::string text(context);
  text += ": ";
  text += message_;
  return Error(std::move(text));
}

}  // namespace tarv::repository
