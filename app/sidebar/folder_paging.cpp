/*
 * Builds the request for a folder's next page, merges the answer into the session list and works
 * out what is still to load. The cursor taken from one page goes into the next request, and a page
 * without more ends the chain. Requests and the unloaded count share one test of which sessions
 * belong to a folder.
 */
#include "sidebar/folder_paging.hpp"

#include <algorithm>
#include <set>

namespace tarv::app::folders {
namespace {

bool in_folder(const protocol::Session& s, std::string_view folder) {
  return !s.details.archived && s.cwd == folder;
}

}  // namespace

protocol::FolderSessionsParams page_request(const std::string& folder,
                                            const std::optional<Cursor>& cursor,
                                            std::span<const protocol::Session> sessions) {
  protocol::FolderSessionsParams p;
  p.cwd = folder;
  if (cursor) {
    p.before_activity_ms = cursor->before_activity_ms;
    p.before_session_id = cursor->before_session_id;
  }
  // Sessions already listed are named in the request, so the first page, which has no cursor,
  // carries them too.
  for (const auto& s : sessions)
    if (in_folder(s, folder)) p.exclude_session_ids.push_back(s.session_id);
  p.limit = page_size;
  return p;
}

std::size_t merge_page(std::vector<protocol::Session>& sessions,
                       const protocol::FolderSessionsPage& page) {
  std::set<std::string> listed;
  for (const auto& s : sessions) listed.insert(s.session_id);
  std::size_t added = 0;
  for (const auto& s : page.sessions) {
    if (s.details.archived || listed.contains(s.session_id)) continue;
    sessions.push_back(s);
    ++added;
  }
  return added;
}

std::optional<Cursor> next_cursor(const protocol::FolderSessionsPage& page) {
  if (!page.has_more) return std::nullopt;
  return Cursor{page.vezu_before_activity_ms, page.vezu_before_session_id};
}

std::uint64_t unloaded_count(const protocol::FolderSessionCounts& totals,
                             std::span<const protocol::Session> sessions, std::string_view folder) {
  const auto loaded = static_cast<std::uint64_t>(
      std::ranges::count_if(sessions, [&](const auto& s) { return in_folder(s, folder); }));
  const auto* total = totals.find(folder);
  // A folder without a total counts as fully loaded.
  if (!total) return 0;
  // The list may hold more than the total says, and the unsigned subtraction would wrap: total 40
  // with 25 loaded gives 15, total 3 with 5 loaded gives 0.
  return std::max(*total, loaded) - loaded;
}

std::string failure_text(std::string_view reason) {
  return "加载更早会话失败：" + std::string(reason);
}

}  // namespace tarv::app::folders
