#pragma once
// Reading declared records from JSON text in tests, with the outcome as
// text, so cases can be tables of (input, expected outcome).

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/json.hpp"

namespace record_text {

// "ok" or the error text of reading the parsed value (no position).
template <class T>
std::string read_outcome(std::string_view text) {
  auto v = tarv::json::parse(text);
  if (!v) return "parse: " + v.error().text();
  auto r = tarv::json::from_value<T>(*v);
  return r ? "ok" : r.error().text();
}

// The record read from the parsed value; the test fails on an error.
template <class T>
T value_of(std::string_view text) {
  auto v = tarv::json::parse(text);
  if (!v) throw std::runtime_error("parse: " + v.error().text());
  auto r = tarv::json::from_value<T>(*v);
  if (!r) throw std::runtime_error(r.error().text());
  return std::move(*r);
}

// A named comparison of what was produced with what is expected.
struct TextCase {
  std::string name;
  std::string actual;
  std::string expected;
};

inline void check_texts(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace record_text
