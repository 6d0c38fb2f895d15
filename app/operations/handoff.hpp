#pragma once
// Handing selected material to another agent of the same project: what is
// sent (cleaned of control characters, never ending in a line break, so
// the target never runs it by itself), to whom, and the words of every
// refusal and outcome. The service pastes it with bracketed paste after a
// preview whose digest the commit must repeat.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/client/error.hpp"
#include "tarv/protocol/handoff.hpp"
#include "tarv/protocol/phone_sidebar.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace tarv::app::operations {

inline constexpr std::size_t handoff_limit = 61'440;
inline constexpr std::string_view nothing_pasted = "没有粘贴。";

// CR LF and lone CR become LF; C0 controls but TAB and LF, DEL and C1
// controls are dropped; trailing LFs are removed.
std::string clean(std::string_view text);

// At most 24 characters: longer titles keep 23 and "…".
std::string short_title(std::string_view title);

// "{path}:{lines}" and the body in a fence no backtick run inside can close.
std::string file_material(std::string_view path, std::uint32_t first, std::uint32_t last,
                          std::string_view text);

struct HandoffTarget {
  protocol::Session session;
  bool blocked = false;
};

// The live agents of `folder`, the preferred run first, at most 8.
std::vector<HandoffTarget> send_targets(const std::vector<protocol::Session>& candidates,
                                        std::string_view folder,
                                        const std::optional<std::string>& preferred);

// One target as the selection menu shows it: its run, its display title,
// its launcher (the entry's icon), its status word, whether it waits for
// the user and the tone of its status dot.
struct SendChoice {
  std::string launch;
  std::string title;
  std::string launcher;
  std::string status_word;
  bool blocked = false;
  protocol::Tone tone = protocol::Tone::Idle;
};

// One entry of the selection menu after "拷贝" and its separator. An entry
// without a launch is the note that nobody can take the material; a
// blocked one carries the hint "等你确认中" and does nothing.
struct SendEntry {
  std::string label;
  std::optional<std::string> launch;
  std::string icon;
  std::string detail;
  std::optional<std::string> hint;
  protocol::Tone tone = protocol::Tone::Idle;
  friend bool operator==(const SendEntry&, const SendEntry&) = default;
};

inline constexpr std::string_view to_this_session = "发给本会话";
inline constexpr std::string_view to_current_session = "发给当前会话";

// The entries for `choices` in order: the reference run labelled with
// `reference_label` and its short title, every other one "发给 {}".
std::vector<SendEntry> send_entries(const std::vector<SendChoice>& choices,
                                    const std::optional<std::string>& reference,
                                    std::string_view reference_label);

// Why the session cannot take material now, ending in a comma, or none.
std::optional<std::string> target_blocker(const protocol::Session& s);

// The sentence for a failed prepare (committing false) or commit; none for
// a commit failing otherwise, which the window words as any failed
// operation.
std::optional<std::string> handoff_error(const client::Error& error, bool committing);

// The sentence for a commit result.
std::string delivery_feedback(const protocol::Handoff& result);
// Whether that result is the sure delivery (Enter not pressed).
bool delivered(const protocol::Handoff& result);

}  // namespace tarv::app::operations
