#pragma once
// Reading records the way the desktop does: the text is parsed once into a
// value, and the record is read from that value.

#include <string>
#include <string_view>

#include "tarv/json/json.hpp"

namespace tarv::protocol::testing {

template <class T>
json::Result<T> read(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return json::from_value<T>(*value);
}

// The error text of a read that must fail, or "(read)" when it did not.
template <class T>
std::string read_error(std::string_view text) {
  auto r = read<T>(text);
  return r ? std::string("(read)") : r.error().text();
}

}  // namespace tarv::protocol::testing
