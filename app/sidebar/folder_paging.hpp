#pragma once
// Older sessions of one sidebar folder, a page at a time: what to ask the
// service for, how a page joins the list, and how many sessions of a
// folder are not loaded yet.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::app::folders {

inline constexpr std::uint64_t page_size = 25;
inline constexpr std::string_view loading_text = "正在加载更早会话…";

// The position before which the next page starts.
struct Cursor {
  std::optional<std::int64_t> before_activity_ms;
  std::optional<std::string> before_session_id;
};

protocol::FolderSessionsParams page_request(const std::string& folder,
                                            const std::optional<Cursor>& cursor,
                                            std::span<const protocol::Session> sessions);

// Appends the page's sessions that are neither archived nor listed yet;
// returns how many were added.
std::size_t merge_page(std::vector<protocol::Session>& sessions,
                       const protocol::FolderSessionsPage& page);
// The cursor for the following page, or none when there is no more.
std::optional<Cursor> next_cursor(const protocol::FolderSessionsPage& page);

std::uint64_t unloaded_count(const protocol::FolderSessionCounts& totals,
                             std::span<const protocol::Session> sessions, std::string_view folder);

std::string failure_text(std::string_view reason);

}  // namespace tarv::app::folders
