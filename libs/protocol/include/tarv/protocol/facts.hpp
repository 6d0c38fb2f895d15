#pragma once
// The JSON records of facts frames that a viewer and the service exchange
// on a terminal stream channel: what the user did at the terminal
// (`InputFact`, viewer to service), a viewer's display (`DisplayFacts`,
// both ways and on to the holder) and what the service tells its viewers
// (`CoreNotice`, `CoreFact`).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "tarv/json/json.hpp"
#include "tarv/protocol/frame.hpp"

namespace tarv::protocol {

// A viewer's display: cell size in device pixels, scale and default colours
// ([red, green, blue]). Keyed, or an array of its five fields in order;
// a scale that is absent or not finite is written as null.
struct DisplayFacts {
  std::uint32_t cell_width = 0;
  std::uint32_t cell_height = 0;
  std::optional<float> scale;
  std::array<std::uint8_t, 3> foreground{};
  std::array<std::uint8_t, 3> background{};

  // Cells of 1 to 512 pixels each way; a scale, when given, finite, above
  // zero and at most 16. The colours are not checked. Fails with "invalid
  // display facts".
  std::expected<void, std::error_code> validate() const;

  friend bool operator==(const DisplayFacts&, const DisplayFacts&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<DisplayFacts>);

// The interrupt key a user pressed.
enum class InterruptKey { Esc, CtrlC };
const json::EnumDescriptor& json_enum(json::Tag<InterruptKey>);

// The user submitted input; `prompt` travels with it.
struct InputSubmit {
  bool prompt = false;
};
// The user answered a choice.
struct InputChoice {};
// The user pressed Escape or Control-C.
struct InputInterrupt {
  InterruptKey key = InterruptKey::Esc;
};
const json::RecordDescriptor& json_record(json::Tag<InputSubmit>);
const json::RecordDescriptor& json_record(json::Tag<InputInterrupt>);

// Tagged by "kind": {"kind":"submit","prompt":true}, {"kind":"choice"},
// {"kind":"interrupt","key":"ctrl_c"}.
struct InputFact : std::variant<InputSubmit, InputChoice, InputInterrupt> {
  using variant::variant;
};
const json::UnionDescriptor& json_union(json::Tag<InputFact>);

// Input sent to the terminal was rejected.
struct InputRejected {};
// Which kind of viewer owns the terminal's size now: true for a remote one.
struct SizeOwner {
  bool remote = false;
};
const json::RecordDescriptor& json_record(json::Tag<SizeOwner>);

// The viewer's stream goes on over the socket that came with this frame,
// straight from the holder (a viewer that asked for a direct path).
struct DirectPath {};

// Tagged by "kind": {"kind":"input_rejected"}, {"kind":"size_owner","remote":false},
// {"kind":"direct"}.
struct CoreNotice : std::variant<InputRejected, SizeOwner, DirectPath> {
  using variant::variant;
};
const json::UnionDescriptor& json_union(json::Tag<CoreNotice>);

// A viewer on a direct path types over it from here on: what it typed
// through the service before this reaches the program first.
struct DirectInput {};
// Tagged by "kind": {"kind":"direct_input"}.
struct ViewerNotice : std::variant<DirectInput> {
  using variant::variant;
};
const json::UnionDescriptor& json_union(json::Tag<ViewerNotice>);

// What a viewer sends in a facts frame, untagged: an input fact is tried
// first, then a notice, then display facts (which carry no "kind").
struct ViewerFact : std::variant<InputFact, ViewerNotice, DisplayFacts> {
  using variant::variant;
};
const json::UnionDescriptor& json_union(json::Tag<ViewerFact>);

// What the service sends a viewer in a facts frame, untagged and tried in
// this order: a notice, the display facts in force, or any other JSON value
// kept as it came (so every JSON payload reads).
struct CoreFact : std::variant<CoreNotice, DisplayFacts, json::Value> {
  using variant::variant;
};
const json::UnionDescriptor& json_union(json::Tag<CoreFact>);

// A viewer's facts payload, read in one pass under the reader's nesting
// limit; errors carry the reader's text.
json::Result<ViewerFact> read_viewer_fact(std::string_view payload);
// A service facts payload as a viewer reads it.
json::Result<CoreFact> read_core_fact(std::string_view payload);
// Display facts as a facts payload or a journal entry (compact text).
std::string display_facts_text(const DisplayFacts& facts);
// Display facts for a viewer, as a facts frame (same bytes as the display
// form of a `CoreFact`).
Frame display_facts_frame(std::uint32_t channel, const DisplayFacts& facts);

// A viewer's input fact as a facts frame, within the viewer's facts budget.
std::expected<Frame, std::error_code> input_fact_frame(std::uint32_t channel,
                                                       const InputFact& fact);
// A notice to a viewer as a facts frame.
Frame notice_frame(std::uint32_t channel, const CoreNotice& notice);

}  // namespace tarv::protocol
