/*
 * Decides when a palette query goes to the service and turns what comes back into rows, remarks
 * and the texts around the list. Its functions keep no state of their own: results live in the
 * caller's `Found`, whose generation ties a reply to the search that asked for it. A query first
 * passes `wants_search`, then either `settle_without_search` clears the results or a later
 * `apply_reply` fills them. `empty_text` and `footer_text` read that same `Found`, so its flags,
 * query and notice must change together.
 */
#include "palette/palette_search.hpp"

#include <fmt/format.h>

#include "tarv/client/refusal_messages.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::app::palette {

namespace {

using namespace std::string_view_literals;

bool is_search_busy(const client::Error& error) {
  const auto& message = error.rpc() ? error.rpc()->message : error.message();
  auto refusal = protocol::Refusal::of(message);
  return refusal && *refusal == protocol::Refusal::SearchBusy;
}

// Counts decoded characters, not bytes, stepping exactly as `byte_range` does; the two must agree,
// since `file_row` subtracts this count from positions it then hands to `byte_range`.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); at += text::decode_utf8(text, at).length) ++n;
  return n;
}

void file_rows(Found& found, const protocol::FindResult& result) {
  if (result.truncated) found.notice = "项目文件太多，只查了前 5 万个";
  for (const auto& m : result.matches) found.items.push_back(file_row(m));
}

void hit_rows(Found& found, const protocol::GrepResult& result) {
  // There is room for one remark, so a timeout hides the truncation; the rows that did arrive are
  // listed either way.
  if (result.timed_out)
    found.notice = "超过 2 秒已停止，结果不完整";
  else if (result.truncated)
    found.notice = fmt::format("只列出前 {} 条", result.matches.size());
  for (const auto& m : result.matches) found.items.push_back(hit_row(m));
}

}  // namespace

// The wait precedes each attempt, retries included: a General search answered busy three times
// rests 4 × 120 = 480 ms in all.
unsigned search_delay_ms(PaletteMode mode) {
  switch (mode) {
    case PaletteMode::General: return 120;
    case PaletteMode::Agents: return 0;
    case PaletteMode::FileName: return 40;
    case PaletteMode::FileText: return 180;
  }
  return 0;
}

bool wants_search(PaletteMode mode, std::string_view trimmed, bool sessions_incomplete,
                  bool connected) {
  if (trimmed.empty() || !connected) return false;
  switch (mode) {
    case PaletteMode::General: return sessions_incomplete;
    case PaletteMode::Agents: return false;
    case PaletteMode::FileName: return true;
    // Characters, not bytes, so one three-byte Chinese character is still too short. `empty_text`
    // tests the same limit to show its hint; change both together.
    case PaletteMode::FileText: return characters(trimmed) >= 2;
  }
  return false;
}

std::optional<std::pair<std::size_t, std::size_t>> byte_range(std::string_view text,
                                                              std::uint64_t start,
                                                              std::uint64_t end) {
  std::optional<std::size_t> from, to;
  std::uint64_t index = 0;
  std::size_t at = 0;
  // The bounds are checked before the end test, so the position just past the last character
  // counts too. For "né" with start 1 and end 2, `from` is 1 and `to` is 3, the text's size.
  for (;; ++index) {
    if (index == start) from = at;
    if (index == end) to = at;
    if (at >= text.size()) break;
    at += text::decode_utf8(text, at).length;
  }
  if (!from || (end > start && !to)) return std::nullopt;
  return std::pair{*from, end > start ? *to : *from};
}

Item file_row(const protocol::FoundFile& file) {
  Item it;
  const auto slash = file.path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  it.title = file.path.substr(name_at);
  it.detail = slash == std::string::npos ? std::string() : file.path.substr(0, slash);
  // Positions count characters of the whole path; only those in the name
  // are drawn.
  const auto skipped = characters(std::string_view(file.path).substr(0, name_at));
  for (auto p : file.positions) {
    // Also keeps the unsigned subtraction below from wrapping. In "src/né.rs" four characters are
    // skipped, so position 5 becomes character 1 of the name, bytes 1 to 3.
    if (p < skipped) continue;
    if (auto r = byte_range(it.title, p - skipped, p - skipped + 1); r && r->second > r->first)
      it.ranges.push_back(*r);
  }
  it.command = commands::OpenProjectFile{file.path, std::nullopt};
  it.section = "文件"sv;
  it.icon = "icons/file.svg"sv;
  return it;
}

Item hit_row(const protocol::TextHit& hit) {
  Item it;
  it.title = hit.text;
  it.detail = fmt::format("{}:{}", hit.path, hit.line);
  if (auto r = byte_range(hit.text, hit.start, hit.end)) it.ranges.push_back(*r);
  it.command = commands::OpenProjectFile{hit.path, hit.line};
  it.section = "内容"sv;
  it.icon = "icons/file.svg"sv;
  return it;
}

void settle_without_search(Found& found, std::string trimmed) {
  found.items.clear();
  found.sessions.clear();
  // Storing the query marks it as answered; otherwise `empty_text` would go on saying that a
  // search is running.
  found.query = std::move(trimmed);
  found.searching = false;
  found.busy = false;
  found.notice.clear();
}

Applied apply_reply(Found& found, std::uint64_t generation, PaletteMode mode, std::string query,
                    unsigned attempt, std::expected<Reply, client::Error> reply) {
  // Must come before any write, so that a late reply leaves the newer search's state untouched.
  if (found.generation != generation) return Applied::Dropped;
  const bool busy = !reply && is_search_busy(reply.error());
  // Attempts count from 0, so 0, 1 and 2 retry and a busy answer to attempt 3 is final.
  // `searching` stays true across retries, and the caller advances the generation.
  if (busy && attempt < busy_retries) return Applied::Retry;
  found.searching = false;
  found.busy = busy;
  found.query = std::move(query);
  found.notice.clear();
  if (!reply) {
    // A service that stayed busy is said to be busy, never taken for "no
    // match"; other failures in the file modes are shown with their causes.
    if (mode == PaletteMode::General) {
      found.sessions.clear();
      if (busy) found.notice = std::string(refusals::message(protocol::Refusal::SearchBusy));
    } else {
      found.items.clear();
      found.notice = busy ? std::string(refusals::message(protocol::Refusal::SearchBusy))
                          : "搜索失败：" + reply.error().render();
    }
    return Applied::Done;
  }
  // The reply's type, not `mode`, picks which results are replaced.
  if (auto* files = std::get_if<protocol::FindResult>(&*reply)) {
    found.items.clear();
    file_rows(found, *files);
  } else if (auto* hits = std::get_if<protocol::GrepResult>(&*reply)) {
    found.items.clear();
    hit_rows(found, *hits);
  } else if (auto* sessions = std::get_if<protocol::SessionSearchResult>(&*reply)) {
    found.sessions = std::move(sessions->sessions);
  }
  return Applied::Done;
}

std::string empty_text(PaletteMode mode, std::string_view trimmed, const Found& found) {
  const auto busy_text = std::string(refusals::message(protocol::Refusal::SearchBusy));
  switch (mode) {
    case PaletteMode::General:
      return found.busy ? busy_text : std::string("没有匹配的会话、项目或命令");
    case PaletteMode::Agents: return "没有匹配的 Agent 或启动项";
    case PaletteMode::FileName:
      if (trimmed.empty()) return "输入文件名的一部分，可以跳着输入，例如 kmap 找到 keymap.rs";
      break;
    case PaletteMode::FileText:
      if (characters(trimmed) < 2)
        return "输入至少 2 个字；含大写字母时区分大小写，跳过 .gitignore 里的文件";
      break;
  }
  // Comes first because the results may still belong to an earlier query: with "ab" answered and
  // "abc" typed, nothing can yet be said about "abc".
  if (found.searching || found.query != trimmed) return "正在搜索…";
  if (found.busy) return busy_text;
  // The cause itself is shown by `footer_text`.
  if (!found.notice.empty()) return "没有找到";
  return mode == PaletteMode::FileName ? "没有匹配的文件" : "没有找到这段文字";
}

std::string footer_text(PaletteMode mode, std::string_view project, const Found& found,
                        std::optional<bool> split_down) {
  switch (mode) {
    case PaletteMode::General: return {};
    case PaletteMode::Agents:
      if (!split_down) return fmt::format("项目：{}", project);
      return fmt::format("{} · {}", project, *split_down ? "在下方分屏打开" : "在右侧分屏打开");
    case PaletteMode::FileName:
    case PaletteMode::FileText:
      if (found.notice.empty()) return fmt::format("项目：{}", project);
      return fmt::format("{} · {}", project, found.notice);
  }
  return {};
}

}  // namespace tarv::app::palette
