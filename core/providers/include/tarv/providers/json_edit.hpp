#pragma once
// Edits of JSON files that other programs own (agents' settings): a member
// the system does not touch keeps its exact bytes, its place and the
// spacing around it. Only the values the system replaces are new text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/providers/result.hpp"

namespace tarv::providers {

// One JSON object as text with the byte spans of its members.
class RawObject {
 public:
  // The text must be one JSON object (white space around it allowed);
  // "agent_config_invalid" otherwise.
  static Result<RawObject> parse(std::string text);
  // An empty object ("{}").
  static RawObject empty();

  // The raw text of a member's value, or none.
  std::optional<std::string_view> get(std::string_view key) const;
  std::vector<std::string> keys() const;
  // Replaces the value of `key` in place, or adds the member at the end.
  // `value` is compact JSON; it is laid out at the member's indentation.
  void set(std::string_view key, std::string_view value);
  // The same with `value` written exactly as given (text already laid out,
  // holding bytes of the user's that must not move).
  void set_raw(std::string_view key, std::string_view value);
  // Removes the member with its separator; the others keep their bytes.
  void erase(std::string_view key);
  const std::string& text() const { return text_; }

 private:
  struct Member {
    std::string key;
    std::size_t begin = 0;        // the key's opening quote
    std::size_t value_begin = 0;  // first byte of the value
    std::size_t value_end = 0;    // one past the value
  };
  void rescan();
  void put(std::string_view key, std::string_view value, bool lay_out);
  std::string member_indent(std::size_t at) const;
  std::string text_;
  std::size_t open_ = 0, close_ = 0;  // the braces
  std::vector<Member> members_;
};

// The raw texts of the elements of a JSON array ("agent_config_invalid"
// when the text is not an array).
Result<std::vector<std::string>> raw_elements(std::string_view array_text);

// The indentation every JSON file written by the integration uses: two
// spaces a level, ": " after keys, "{}"/"[]" for empty containers, string
// literals unchanged. `indent` is the level of the first line's container;
// with `final_newline` the text ends with a line break.
std::string pretty(std::string_view compact, std::size_t indent = 0, bool final_newline = true);

}  // namespace tarv::providers
