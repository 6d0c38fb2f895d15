/*
 * Reduces an error's joined text to the bare code that failure() compares; without a colon, npos
 * keeps the whole text.
 */
#include "tarv/update/error.hpp"

namespace tarv::update {

std::string code_of(const Error& e) {
  const std::string text = e.chain();
  std::string code = text.substr(0, text.find(':'));
  const auto first = code.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = code.find_last_not_of(" \t\r\n");
  return code.substr(first, last - first + 1);
}

}  // namespace tarv::update
