/*
 * Turns pasted text, dropped paths and saved snippets into the bytes a session may receive, and
 * decides when queued input goes out. Text is filtered, quoted or refused before it is queued; the
 * queue then holds pastes and typed keys in arrival order. Time is passed in as `now`, so the
 * decisions depend on their arguments alone, and delivery itself happens through the caller's
 * callback.
 */
#include "terminal/paste.hpp"

#include <fmt/format.h>

#include "tarv/protocol/paths.hpp"
#include "tarv/text/utf8.hpp"
#include "terminal/input_text.hpp"

namespace tarv::app::terminal::paste {
namespace {

// Takes a code point, not a byte: 0x80 to 0x9F are also continuation bytes in UTF-8, so testing
// raw bytes would break ordinary characters.
bool dropped_control(char32_t c) {
  if (c == '\t' || c == '\r' || c == '\n') return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string paste_input(std::string_view text, bool bracketed) {
  if (bracketed) return paste_bytes(text, true);
  const std::u32string chars = text::decode_utf8(text::valid_utf8(text));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    // The pair counts as one line break, so "a\r\n\nb" becomes "a\r\rb". A lone CR falls through
    // to the last branch and is kept.
    if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') {
      out += '\r';
      ++i;
    } else if (c == '\n') {
      out += '\r';
    } else if (!dropped_control(c)) {
      text::append_utf8(out, c);
    }
  }
  return out;
}

std::optional<std::string> oversized_paste(std::string_view input) {
  if (input.size() <= kPasteMostBytes) return std::nullopt;
  return fmt::format("粘贴的内容太大（{} 字节，一次最多 {} 字节），没有送出任何内容。",
                     input.size(), kPasteMostBytes);
}

DroppedPaths dropped_paths_text(const std::vector<std::string>& paths) {
  DroppedPaths d;
  for (const std::string& p : paths) {
    std::optional<std::string> escaped;
    if (text::is_valid_utf8(p))
      escaped = protocol::escape_shell_path_for(protocol::ShellTarget::Posix, p);
    if (!escaped) {
      ++d.skipped;
      continue;
    }
    if (!d.text.empty()) d.text += ' ';
    d.text += *escaped;
    ++d.kept;
  }
  if (d.kept > 0) d.text += ' ';  // the next word typed does not stick to the path
  return d;
}

std::optional<std::string> drop_status(const DroppedPaths& d) {
  if (d.skipped == 0) return std::nullopt;
  if (d.kept == 0) return std::string("文件路径包含不安全的控制字符，已跳过粘贴。");
  return "已粘贴 " + std::to_string(d.kept) + " 个路径，另有 " + std::to_string(d.skipped) +
         " 个含不安全字符已跳过。";
}

// Trailing breaks go first, so an unbracketed "ls\n" passes as "ls" while "a\nb" is refused. Text
// made of breaks alone succeeds as an empty string.
std::expected<std::string, std::string> saved_paste_text(std::string_view text, bool bracketed) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  if (!bracketed && text.find_first_of("\r\n") != std::string_view::npos) {
    return std::unexpected(
        std::string("当前程序没有开启粘贴保护，多行文字会被逐行执行，这次没有粘贴。"));
  }
  return std::string(text);
}

bool hold_typed(std::deque<PendingPaste>& queue, std::string_view bytes,
                PendingPaste::Clock::time_point now) {
  // Only typed entries count toward the cap; a large paste in the queue does not use up the room
  // for keys.
  std::size_t held = 0;
  for (const auto& p : queue)
    if (p.typed) held += p.text.size();
  if (held + bytes.size() > kTypedCap) return false;
  // Consecutive keys share one entry: its time is when the first waited.
  if (!queue.empty() && queue.back().typed)
    queue.back().text.append(bytes);
  else
    queue.push_back(PendingPaste{std::string(bytes), now, kTypedLost, true});
  return true;
}

Flush flush_decision(const std::optional<PendingPaste>& pending, bool can_take_input,
                     PendingPaste::Clock::time_point now) {
  if (!pending) return Flush::Nothing;
  if (pending->expired(now)) return Flush::Expired;
  return can_take_input ? Flush::Deliver : Flush::Wait;
}

std::vector<std::string_view> flush_queue(
    std::deque<PendingPaste>& queue, bool can_take_input, PendingPaste::Clock::time_point now,
    const std::function<Delivery(const PendingPaste&)>& deliver) {
  std::vector<std::string_view> failed;
  while (!queue.empty()) {
    const PendingPaste& front = queue.front();
    // Expiry is tested before `can_take_input`, so overdue entries are reported even while the
    // terminal takes nothing.
    if (front.expired(now)) {
      // The returned view outlives the popped entry, so `failure` must point at text the entry
      // does not own, such as the constants in the header.
      failed.push_back(front.failure);
      queue.pop_front();
      continue;
    }
    if (!can_take_input) break;
    const Delivery delivery = deliver(front);
    if (delivery == Delivery::StreamEnded) break;  // it waits on, at the front
    const bool refused = delivery == Delivery::Refused;
    if (refused) failed.push_back(front.failure);
    queue.pop_front();
    if (refused) break;
  }
  return failed;
}

// Delivery is tested before the limit, so a settled program still gets a command that has waited
// past it. With no output seen yet, the answer can only be to wait or give up.
Prefill prefill_decision(bool can_take_input,
                         std::optional<PendingPaste::Clock::time_point> last_output_at,
                         PendingPaste::Clock::time_point queued_at,
                         PendingPaste::Clock::time_point now) {
  if (can_take_input && last_output_at && now - *last_output_at >= kPrefillSettle)
    return Prefill::Deliver;
  if (now - queued_at <= kPrefillLimit) return Prefill::Wait;
  return Prefill::GiveUp;
}

}  // namespace tarv::app::terminal::paste
