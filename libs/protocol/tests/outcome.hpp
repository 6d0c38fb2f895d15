#pragma once
// The outcome of reading a record, as text, so that reader cases can be
// tables of (input, expected outcome).

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/protocol/loggable_text.hpp"

namespace tarv::protocol::testing {

// The desktop reads parsed values; the service reads stored documents and
// files straight from their bytes.
enum class Via { Value, Bytes };

// "ok", or the reader's error text (with its position when read from bytes).
template <class T>
std::string outcome(std::string_view text, Via via = Via::Value) {
  if (via == Via::Bytes) {
    auto r = json::from_bytes<T>(text);
    return r ? "ok" : r.error().text();
  }
  auto value = json::parse(text);
  if (!value) return "parse: " + value.error().text();
  auto r = json::from_value<T>(*value);
  return r ? "ok" : r.error().text();
}

// "ok", or the refusal the service answers a parameter record with.
template <class T>
std::string refusal(std::string_view params) {
  auto value = json::parse(params);
  if (!value) return "parse: " + value.error().text();
  auto r = json::from_value<T>(*value);
  return r ? "ok" : parameter_refusal(r.error());
}

struct Case {
  std::string input;
  std::string expected;
};

// Each parameter record of the table and the refusal it is answered with.
template <class T>
void check_refusals(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(refusal<T>(c.input), c.expected) << c.input;
}

// A reader as a plain function, so one table can mix record types.
using Reader = std::string (*)(std::string_view);

template <class T>
std::string desktop(std::string_view text) {
  return outcome<T>(text);
}
template <class T>
std::string from_bytes(std::string_view text) {
  return outcome<T>(text, Via::Bytes);
}

// One reader case: what `reader` makes of `input`.
struct ReaderRow {
  Reader reader;
  std::string input;
  std::string expected;
};

inline void check(const std::vector<ReaderRow>& rows) {
  for (const auto& r : rows) EXPECT_EQ(r.reader(r.input), r.expected) << r.input;
}

}  // namespace tarv::protocol::testing
