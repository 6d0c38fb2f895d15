/*
 * Decides from the held offer, its sentence and the listed session ids whether an undo offer
 * expires, shows or still applies, and words the outcome.
 */
#include "operations/archive_undo.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tarv::app::operations {

// The sentence identifies the offer, so an expiry started for a different sentence leaves the
// current offer in place.
bool undo_expires(const std::optional<ArchiveUndo>& held, const std::string& text) {
  return held && held->text == text;
}

bool undo_offered(const std::optional<ArchiveUndo>& held, std::string_view status_text) {
  return held && !held->text.empty() && held->text == status_text;
}

bool undo_applies(const ArchiveUndo& undo, const std::vector<std::string>& listed_ids) {
  // One listed entry turns down the whole offer, and so does an offer without entries.
  return !undo.entries.empty() && std::ranges::none_of(undo.entries, [&](const UndoTarget& e) {
    return std::ranges::find(listed_ids, e.session_id) != listed_ids.end();
  });
}

std::string undo_text(std::size_t restored, std::size_t agents, std::size_t terminals,
                      std::size_t failed) {
  if (restored == 0) return "撤销没有完成，会话仍在“已归档”里，可以从那里恢复。";
  auto text = fmt::format("已撤销，{} 个会话回到列表", restored);
  if (agents > 0)
    text += fmt::format("；原来在运行的 {} 个 Agent，打开时会用官方恢复接上原对话", agents);
  if (terminals > 0) text += fmt::format("；{} 个终端已经结束，打开后可以重新运行", terminals);
  if (failed > 0) text += fmt::format("；{} 个没有撤销成功，仍在“已归档”里", failed);
  return text;
}

}  // namespace tarv::app::operations
