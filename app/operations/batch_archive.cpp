/*
 * Turns row clicks into a set of picked launches, then splits the picked sessions into those ready
 * to archive and those blocked, and words the result. The ready items carry a run kind, which the
 * confirmation counts to decide whether the user must be asked before live runs are stopped.
 * Sessions, titles and plans are matched by index, so they must arrive in the same order.
 */
#include "operations/batch_archive.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "operations/recovery_plan.hpp"

namespace tarv::app::operations {

namespace {

std::optional<std::size_t> position(const std::vector<std::string>& v, const std::string& id) {
  auto it = std::ranges::find(v, id);
  if (it == v.end()) return std::nullopt;
  return static_cast<std::size_t>(it - v.begin());
}

std::string joined(const std::vector<std::string>& titles) {
  std::string out;
  for (const auto& t : titles) {
    if (!out.empty()) out += "、";
    out += t;
  }
  return out;
}

}  // namespace

void pick(const std::vector<std::string>& visible, Picks& picks,
          const std::optional<std::string>& selected, const std::string& clicked,
          unsigned modifiers) {
  // The range bit is tested first, so it wins when both modifiers are held.
  if (modifiers & pick_range) {
    // The range starts at the anchor, else at the selected row, else at the clicked row alone.
    const std::string from = picks.anchor ? *picks.anchor : selected ? *selected : clicked;
    const auto a = position(visible, from);
    const auto b = position(visible, clicked);
    // An end that is no longer visible leaves the picks as they were.
    if (!a || !b) return;
    // The end is exclusive, hence the + 1: an anchor at index 4 and a click at index 1 pick
    // indexes 1 to 4.
    picks.launches.assign(visible.begin() + std::min(*a, *b),
                          visible.begin() + std::max(*a, *b) + 1);
    if (!picks.anchor) picks.anchor = from;
    return;
  }
  if (modifiers & pick_toggle) {
    // The first toggle takes the selected row along, so toggling a second row picks both.
    if (picks.launches.empty() && selected && *selected != clicked && position(visible, *selected))
      picks.launches.push_back(*selected);
    if (auto at = std::ranges::find(picks.launches, clicked); at != picks.launches.end())
      picks.launches.erase(at);
    else
      picks.launches.push_back(clicked);
    picks.anchor = clicked;
    return;
  }
  picks.launches.clear();
  picks.anchor = clicked;
}

BatchPlan batch_plan(const std::vector<protocol::Session>& picked,
                     const std::vector<std::string>& titles,
                     const std::vector<client::Result<protocol::RecoveryPlan>>& plans) {
  BatchPlan out;
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const auto& s = picked[i];
    const auto title = i < titles.size() ? titles[i] : s.title;
    // A missing or failed plan, or one for another launch, blocks the session instead of archiving
    // it on the wrong plan.
    if (i >= plans.size() || !plans[i] || plans[i]->session.launch_id != s.launch_id) {
      out.blocked.push_back(title);
      continue;
    }
    auto archive = planned_archive(*plans[i]);
    if (!archive) {
      out.blocked.push_back(title);
      continue;
    }
    // 0 is a run that is not live, 1 a live run with a provider, 2 a live run without one.
    const std::uint8_t kind = !archive->live ? 0 : plans[i]->session.details.provider_id ? 1 : 2;
    out.ready.push_back({s.session_id, s.launch_id, archive->params, kind});
  }
  return out;
}

std::string blocked_text(const std::vector<std::string>& blocked) {
  return fmt::format("选中的会话都暂不能归档（{}）；没有停止或归档。可以逐个打开核对原运行。",
                     joined(blocked));
}

std::string stop_detail(std::size_t agents, std::size_t terminals) {
  std::string out;
  if (agents > 0)
    out += fmt::format(
        "其中 {} 个 Agent 正在运行，会先停止 CLI；之后可以撤销，打开时用 Agent "
        "的官方恢复接上原对话。",
        agents);
  if (terminals > 0)
    out += fmt::format("{}{} 个终端正在运行，里面的程序会被结束；撤销后终端只读，需要重新运行。",
                       agents > 0 ? "另有 " : "其中 ", terminals);
  return out + "项目文件和 Agent 自己的历史不会删除。";
}

std::optional<std::string> batch_confirmation(const BatchPlan& plan) {
  const auto agents = std::ranges::count(plan.ready, 1, &BatchItem::run_kind);
  const auto terminals = std::ranges::count(plan.ready, 2, &BatchItem::run_kind);
  if (agents == 0 && terminals == 0) return std::nullopt;
  auto body = stop_detail(static_cast<std::size_t>(agents), static_cast<std::size_t>(terminals));
  if (!plan.blocked.empty())
    body += fmt::format("\n\n{} 个暂不能归档，会保持原样：{}", plan.blocked.size(),
                        joined(plan.blocked));
  return body;
}

std::string batch_result_text(std::size_t archived, std::size_t left) {
  auto text = fmt::format("已归档 {} 个会话", archived);
  if (left > 0) text += fmt::format("；{} 个没有归档，保持原样", left);
  return text;
}

}  // namespace tarv::app::operations
