#pragma once
// OSC 7501, the program-status sequence: a program says what it is doing
// (idle, working, done, blocked, error, clear) with an optional id, app
// name, base64 title and message, blocked kind and progress, or probes
// whether the terminal understands the sequence with "?".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::vt {

enum class ProgramStatusError : std::uint8_t {
  NoPayload,  // nothing between the number and the terminator
  PayloadTooLong,
  TooLong,  // a key, id, app, title or message over its limit
  InvalidId,
  InvalidText,  // bad base64, or decoded text that is not safe to show
  InvalidState,
};

// The states in the order of their numbers (0 idle .. 5 clear).
inline constexpr std::string_view kProgramStates[] = {"idle",    "working", "done",
                                                      "blocked", "error",   "clear"};
inline constexpr std::uint32_t kStateWorking = 1;
inline constexpr std::uint32_t kStateBlocked = 3;

struct ProgramStatusCommand {
  bool probe = false;
  bool answer_with_bel = false;  // probe: its own terminator was BEL
  std::string_view payload;      // report: the whole payload
  std::uint32_t state = 0;       // report: the state's number
};

// The payload of one OSC 7501 sequence (after "7501;"), ended by
// `terminator` (0x07 BEL or 0x1B for ST).
std::expected<ProgramStatusCommand, ProgramStatusError> parse_program_status(
    std::string_view payload, std::uint8_t terminator);

// Standard base64 (padding optional) of UTF-8 text without controls, at
// most 2,048 bytes decoded.
std::expected<std::string, ProgramStatusError> decode_program_status_text(std::string_view base64);

// The warning a refused payload is logged with; none for an empty one.
std::optional<std::string> program_status_warning(std::string_view payload,
                                                  ProgramStatusError error);

// The answer to a probe, ended like the probe.
std::string program_status_probe_answer(bool bel);

// The fields a host receives with a report.
struct ProgramStatusFields {
  std::uint32_t state = 0;
  std::uint32_t kind = 0;       // 1 permission, 2 question, 3 auth; only when blocked
  std::uint8_t progress = 255;  // 0..100, 255 none
  std::string_view id, app;
  std::string title, message;
};

// Fields of a report that parse_program_status accepted.
ProgramStatusFields program_status_fields(std::string_view payload, std::uint32_t state);

}  // namespace tarv::vt
