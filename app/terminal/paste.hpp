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

// Input waiting for the terminal to take it: a paste, or keys typed while
// the stream is being attached again (a service restart takes about a
// second). One queue for both keeps what the user gave in its order.
struct PendingPaste {
  using Clock = std::chrono::steady_clock;
  std::string text;
  Clock::time_point queued_at;
  std::string_view failure;  // shown when it cannot be delivered in time
  // Typed keys: the bytes go as they are, never through the paste filter.
  bool typed = false;

  static constexpr std::chrono::seconds kLimit{5};
  // Keys wait as long as the client keeps trying to reach the service; a
  // line typed longer ago than that is not run behind the user's back.
  static constexpr std::chrono::seconds kTypedLimit{10};
  bool expired(Clock::time_point now) const {
    return now - queued_at > (typed ? kTypedLimit : kLimit);
  }
};

// Typed bytes held at most while the stream is away; keys beyond are
// refused with `kTypedRefused`.
inline constexpr std::size_t kTypedCap = 4096;
// Appends typed bytes to the queue (to its last entry when that is typed
// too); false, leaving the queue as it was, when the typed bytes waiting
// would pass `kTypedCap`.
bool hold_typed(std::deque<PendingPaste>& queue, std::string_view bytes,
                PendingPaste::Clock::time_point now);

// What `flush` decided for a pending paste.
enum class Flush : unsigned char { Nothing, Deliver, Expired, Wait };
Flush flush_decision(const std::optional<PendingPaste>& pending, bool can_take_input,
                     PendingPaste::Clock::time_point now);

// What became of one pending paste handed to the client: taken; refused
// (given up); or not taken because the stream ended meanwhile, so that it
// waits on for the stream attached again.
enum class Delivery : unsigned char { Taken, Refused, StreamEnded };

// Pastes wait in order. While the terminal takes input they are delivered
// front first through `deliver`; a paste past its time, or one the client
// refused, is given up and its failure text returned (in order) for the
// user to see. A refused paste, or one the ended stream did not take,
// stops the flush: the ones behind it wait, so nothing arrives out of order.
std::vector<std::string_view> flush_queue(
    std::deque<PendingPaste>& queue, bool can_take_input, PendingPaste::Clock::time_point now,
    const std::function<Delivery(const PendingPaste&)>& deliver);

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

// What a session takes of one paste at once: its holder queues at most
// 1 MiB of the user's input while the program reads, and refuses the rest,
// so a larger paste would arrive cut. It is refused whole, before any of
// it is sent.
inline constexpr std::size_t kPasteMostBytes = 1'048'576;
// The refusal of a paste whose input (as `paste_input` makes it) is larger
// than that, with its size and the limit; none when it fits.
std::optional<std::string> oversized_paste(std::string_view input);

inline constexpr std::string_view kDropFailure = "拖入的文件没有送达：窗口没有激活，请再拖一次。";
inline constexpr std::string_view kPasteFailure =
    "粘贴的内容没有送达：终端没有取回输入，请再粘贴一次。";
inline constexpr std::string_view kSnippetFailure =
    "常用文字没有送达：终端没有拿到输入焦点，请再试一次。";
// Refusals of a saved snippet's paste.
inline constexpr std::string_view kObservePaste = "这个终端只能查看，不能粘贴。";
inline constexpr std::string_view kNotConnected = "终端还没有连上，请稍后再试。";
// Keys typed while the terminal was reconnecting that could not be kept.
inline constexpr std::string_view kTypedLost =
    "终端重新连接超过 10 秒，连接期间输入的内容没有送达，请重新输入。";
inline constexpr std::string_view kTypedRefused =
    "终端正在重新连接，多出的输入没有保留，请连上后再输入。";

}  // namespace tarv::app::terminal::paste
