#pragma once
// Handing a piece of text to another session's running agent as one
// bracketed paste, without pressing Enter: a preview binds target and text
// by a digest, and the commit repeats every check before it pastes. Both
// calls travel on the target terminal's attached stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/protocol/method_catalogue.hpp"
#include "tarv/protocol/operation_receipt.hpp"

namespace tarv::protocol {

inline constexpr std::string_view paste_only_semantics =
    "paste_only_no_submit_or_agent_execution_ack";

struct HandoffPrepareParams {
  std::string session_id;
  std::string launch_id;  // as the caller last saw it
  // The caller's attached stream of the target; the client sets it at send time.
  std::uint32_t viewer_channel = 0;
  std::string text;
  friend bool operator==(const HandoffPrepareParams&, const HandoffPrepareParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<HandoffPrepareParams>);

struct HandoffPreview {
  std::string session_id;
  std::string launch_id;
  std::string preview;         // exactly the text that will be pasted
  std::string preview_digest;  // passed back unchanged; never computed by clients
  std::string delivery_semantics;
  friend bool operator==(const HandoffPreview&, const HandoffPreview&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<HandoffPreview>);

// The prepare's four keys at the same level, between the operation's ids
// and the digest. Keyed form only; the ids and the digest are looked for
// before the prepare's keys.
struct HandoffCommitParams {
  std::string caller_id;
  std::string request_id;
  HandoffPrepareParams prepare;
  std::string preview_digest;
  friend bool operator==(const HandoffCommitParams&, const HandoffCommitParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<HandoffCommitParams>);

// What is known about a delivery. The first eight fields are stored before
// the terminal is touched; the last three when the hand-over ends. The
// plain-string fields are read as free text so a new value never fails.
struct Handoff {
  OperationState operation_state = OperationState::Unknown;
  std::string session_id;
  std::string launch_id;
  std::string preview_digest;
  std::string delivery;          // "forwarded_to_holder" or "unconfirmed"
  std::string agent_acceptance;  // always "unconfirmed"
  bool submitted = false;        // a handoff never presses Enter
  std::string request_id;
  std::optional<std::string> pty_write;
  std::optional<std::uint64_t> bytes_forwarded;  // null when the hand-over failed
  std::optional<std::string> reason;             // the failed hand-over's error
  friend bool operator==(const Handoff&, const Handoff&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Handoff>);

// Most bytes of text a handoff takes.
inline constexpr std::size_t max_handoff_text_bytes = 65536;

// The checks of a handoff's text, in their order: "handoff_material_budget"
// (over 65536 bytes), "handoff_unsafe_control_character" (a character
// below U+0020 other than tab and line feed, or U+007F to U+009F; so no
// carriage return), "handoff_material_required" (empty or only white
// space); nullopt when the text may be pasted.
std::optional<std::string_view> handoff_text_refusal(std::string_view text);

// Only a hand-over that reached the terminal host and submitted nothing is
// a success; anything else leaves the outcome open, and the text must not
// be sent again without a look at the target.
bool handoff_delivered(const Handoff& handoff);

struct HandoffPrepare : RpcMethod<HandoffPrepareParams, HandoffPreview> {
  static constexpr std::string_view name = "handoff.prepare";
  static constexpr MethodTraits traits = desktop_query;
};
struct HandoffCommit : RpcMethod<HandoffCommitParams, Handoff> {
  static constexpr std::string_view name = "handoff.commit";
  static constexpr MethodTraits traits = desktop_self_keyed_operation;
};

}  // namespace tarv::protocol
