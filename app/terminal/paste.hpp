#pragma once
// Prepared text for a session's input: pastes, dropped paths and saved
// snippets, and the pending paste that waits for the terminal to take input.
// Pure; the view delivers the result with Grid::send.
//
// Where it plugs in: Grid::paste sends `paste_input(text, bracketed)`
// instead of the plain line-break conversion, so an unbracketed paste
// cannot carry escape sequences or other control characters (a pasted ESC
// could drive the program, a Ctrl-O run the line). Dropped and copied
// files go through `dropped_paths_text`; snippets through `saved_paste_text`.

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::app::terminal::paste {

// Without bracketed paste: no control character but TAB, CR and LF (C0,
// DEL and C1 are dropped, ill-formed UTF-8 becomes U+FFFD), and CR LF or
// LF become CR as a keyboard types them. Bracketed: the text between the
// marks, any end mark inside it removed.
std::string paste_input(std::string_view text, bool bracketed);

struct DroppedPaths {
  std::string text;  // escaped paths joined by spaces, plus one space; empty when none kept
  std::size_t kept = 0, skipped = 0;
};

// Paths quoted for a POSIX shell; a path that is not UTF-8 or holds a
// control character is skipped. No line break is added, so a dropped path
// never runs as a command.
DroppedPaths dropped_paths_text(const std::vector<std::string>& paths);

// The status line after a drop: none when nothing was skipped.
std::optional<std::string> drop_status(const DroppedPaths& d);

// A saved snippet without its trailing line breaks; refused (the Chinese
// refusal) when a line break remains and the program has no bracketed paste.
std::expected<std::string, std::string> saved_paste_text(std::string_view text, bool bracketed);

// The one paste waiting for the terminal to take input.
struct PendingPaste {
  using Clock = std::chrono::steady_clock;
  std::string text;
  Clock::time_point queued_at;
  std::string_view failure;  // shown when it cannot be delivered in time

  static constexpr std::chrono::seconds kLimit{5};
  bool expired(Clock::time_point now) const { return now - queued_at > kLimit; }
};

// What `flush` decided for a pending paste.
enum class Flush : unsigned char { Nothing, Deliver, Expired, Wait };
Flush flush_decision(const std::optional<PendingPaste>& pending, bool can_take_input,
                     PendingPaste::Clock::time_point now);

// Pastes wait in order. While the terminal takes input they are delivered
// front first through `deliver` (false: the client did not take it); a
// paste past its time, or one the client refused, is given up and its
// failure text returned (in order) for the user to see. A refused paste
// stops the flush: the ones behind it wait, so nothing arrives out of order.
std::vector<std::string_view> flush_queue(std::deque<PendingPaste>& queue, bool can_take_input,
                                          PendingPaste::Clock::time_point now,
                                          const std::function<bool(const std::string&)>& deliver);

// A command queued for typing into a starting session: typed once the
// terminal takes input and the program's output has settled (400 ms without
// any, and at least some output seen), looked at every 150 ms, given up
// after 20 s.
enum class Prefill : unsigned char { Wait, Deliver, GiveUp };
inline constexpr std::chrono::milliseconds kPrefillStep{150}, kPrefillSettle{400};
inline constexpr std::chrono::seconds kPrefillLimit{20};
Prefill prefill_decision(bool can_take_input,
                         std::optional<PendingPaste::Clock::time_point> last_output_at,
                         PendingPaste::Clock::time_point queued_at,
                         PendingPaste::Clock::time_point now);

inline constexpr std::string_view kDropFailure = "拖入的文件没有送达：窗口没有激活，请再拖一次。";
inline constexpr std::string_view kPasteFailure =
    "粘贴的内容没有送达：终端没有取回输入，请再粘贴一次。";
inline constexpr std::string_view kSnippetFailure =
    "常用文字没有送达：终端没有拿到输入焦点，请再试一次。";
// Refusals of a saved snippet's paste.
inline constexpr std::string_view kObservePaste = "这个终端只能查看，不能粘贴。";
inline constexpr std::string_view kNotConnected = "终端还没有连上，请稍后再试。";

}  // namespace tarv::app::terminal::paste
