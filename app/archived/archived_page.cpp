/*
 * Keeps the paging, picking and removal rules of the archived list as functions over plain data.
 * apply_page installs a loaded page and drops the picks, which are session ids; picked_rows turns
 * them into sessions, and removal_params pairs those with recovery plans to build the request.
 */
#include "archived/archived_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace tarv::app::archived {

std::uint64_t previous_offset(std::uint64_t offset) {
  // Offsets are unsigned, so a plain subtraction near the start would wrap to a huge value.
  return offset < page_size ? 0 : offset - page_size;
}

bool has_previous(const ArchivedPage& page) { return page.offset != 0; }

// Counts the rows really loaded: offset 40 with 5 rows of 45 gives 45 < 45, so there is no next
// page.
bool has_next(const ArchivedPage& page) { return page.offset + page.rows.size() < page.total; }

bool has_footer(const ArchivedPage& page) { return has_previous(page) || has_next(page); }

std::string range_text(const ArchivedPage& page) {
  // Positions count from 1, as in "41–45 / 45", but an empty archive at offset 0 reads "0–0 / 0".
  const auto first = page.total == 0 ? page.offset : page.offset + 1;
  return fmt::format("{}–{} / {}", first, page.offset + page.rows.size(), page.total);
}

std::optional<std::uint64_t> apply_page(ArchivedPage& page, protocol::ArchivedSessions loaded,
                                        std::uint64_t requested) {
  page.offset = requested;
  page.total = loaded.total;
  page.rows = std::move(loaded.sessions);
  page.picks.clear();
  // The page lies past the end, for instance after its last records were removed; the result is
  // the offset to load instead. Offset 0 never redirects, so stepping back ends there.
  if (requested > 0 && requested >= page.total) return previous_offset(requested);
  return std::nullopt;
}

void toggle_pick(ArchivedPage& page, const std::string& session_id) {
  // erase returns how many it removed; 0 means the id was not picked yet.
  if (!page.picks.erase(session_id)) page.picks.insert(session_id);
}

void pick_page(ArchivedPage& page) {
  page.picks.clear();
  for (const auto& s : page.rows) page.picks.insert(s.session_id);
}

// The result follows the order of the rows, not of picking.
std::vector<protocol::Session> picked_rows(const ArchivedPage& page) {
  std::vector<protocol::Session> out;
  for (const auto& s : page.rows)
    if (page.picks.contains(s.session_id)) out.push_back(s);
  return out;
}

bool still_shown(const ArchivedPage& page, const std::vector<protocol::Session>& picked) {
  return std::ranges::all_of(picked, [&](const protocol::Session& p) {
    return std::ranges::any_of(page.rows, [&](const protocol::Session& row) {
      // A session run again has another launch id and no longer matches.
      return row.session_id == p.session_id && row.launch_id == p.launch_id && row.details.archived;
    });
  });
}

std::string_view row_hint(const protocol::Session& s) {
  if (!s.details.provider_id) return "重新运行会新建进程";
  return s.details.can_resume ? "使用 Agent 官方能力恢复" : "打开前核对官方恢复方式";
}

std::string_view restore_label(const protocol::Session& s) {
  if (!s.details.provider_id) return "重新运行";
  return s.details.can_resume ? "恢复会话" : "恢复方式…";
}

// All or nothing: plans must match the picks index by index, and one mismatch refuses the whole
// request.
std::expected<protocol::RemoveParams, std::string> removal_params(
    const std::vector<protocol::Session>& picked,
    const std::vector<protocol::RecoveryPlan>& plans) {
  if (picked.empty() || picked.size() != plans.size())
    return std::unexpected("请重新选择要移除的归档记录；本次未移除。");
  protocol::RemoveParams params;
  params.session_ids.emplace();
  std::map<std::string, std::string> expected;  // the request names them in key order
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const auto& plan = plans[i];
    // A plan that does not say whether it can be removed counts as a no.
    if (plan.session.session_id != picked[i].session_id ||
        plan.session.launch_id != picked[i].launch_id || !plan.can_remove.value_or(false))
      return std::unexpected(
          "所选记录中有尚未确认可移除的运行，请同步后核对原运行；记录和项目文件会保留。");
    params.session_ids->push_back(picked[i].session_id);
    expected.emplace(picked[i].session_id, picked[i].launch_id);
  }
  params.expected_launch_ids.emplace();
  for (auto& [id, launch] : expected) params.expected_launch_ids->set(id, launch);
  return params;
}

}  // namespace tarv::app::archived
