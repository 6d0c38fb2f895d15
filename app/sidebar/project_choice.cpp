/*
 * Compares selection epochs to decide whether a late answer still applies. An empty or absent pick
 * counts as cancelled even if the epochs differ, because that is tested first.
 */
#include "sidebar/project_choice.hpp"

namespace tarv::app::project_choice {

Pick picked(const std::optional<std::vector<std::string>>& paths, std::uint64_t epoch_then,
            std::uint64_t epoch_now) {
  if (!paths || paths->empty()) return Cancelled{};
  if (epoch_then != epoch_now) return SelectionChanged{};
  return Folder{paths->front()};
}

bool selects_saved(bool same_connection, std::uint64_t epoch_then, std::uint64_t epoch_now,
                   std::string_view saved_path) {
  return same_connection && epoch_then == epoch_now && !saved_path.empty();
}

}  // namespace tarv::app::project_choice
