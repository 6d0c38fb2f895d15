#pragma once
// The archived sessions the window shows: one page of the service's list,
// the total it reported, where the page starts, and the records picked on
// it for removal. Every loaded page replaces the rows and empties the
// picks, so picks never name a record of another page.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::archived {

inline constexpr std::uint64_t page_size = 32;
inline constexpr std::string_view loading_text = "正在读取已归档会话…";

struct ArchivedPage {
  std::vector<protocol::Session> rows;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  std::set<std::string> picks;  // session ids
};

// The page before the one at `offset`.
std::uint64_t previous_offset(std::uint64_t offset);
bool has_previous(const ArchivedPage& page);
bool has_next(const ArchivedPage& page);
bool has_footer(const ArchivedPage& page);
// "{first}–{last} / {total}".
std::string range_text(const ArchivedPage& page);

// A loaded page replaces the shown one; the offset to load at once
// instead when the requested page has become empty (the last records of
// the last page were removed).
std::optional<std::uint64_t> apply_page(ArchivedPage& page, protocol::ArchivedSessions loaded,
                                        std::uint64_t requested);

void toggle_pick(ArchivedPage& page, const std::string& session_id);
void pick_page(ArchivedPage& page);
// The picked rows in page order.
std::vector<protocol::Session> picked_rows(const ArchivedPage& page);
// Whether every record picked then is still on the page, the same run and
// still archived.
bool still_shown(const ArchivedPage& page, const std::vector<protocol::Session>& picked);

// "重新运行会新建进程", "使用 Agent 官方能力恢复" or "打开前核对官方恢复方式".
std::string_view row_hint(const protocol::Session& s);
// "重新运行", "恢复会话" or "恢复方式…".
std::string_view restore_label(const protocol::Session& s);

// The removal request for the picked records once every plan allows it.
std::expected<protocol::RemoveParams, std::string> removal_params(
    const std::vector<protocol::Session>& picked, const std::vector<protocol::RecoveryPlan>& plans);

}  // namespace tarv::app::archived
