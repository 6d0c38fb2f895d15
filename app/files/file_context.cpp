/*
 * Builds the key that tells one files view from another, and picks which kept view may go when a
 * new one is needed.
 */
#include "files/file_context.hpp"

namespace tarv::app::files {

FileContext file_context(const std::string& folder, bool wall_shown, bool board_has_layout,
                         const std::optional<SelectedSession>& selected) {
  FileContext c;
  c.folder = folder;
  const bool in_folder = selected && selected->cwd == folder;
  if (in_folder) c.workspace_id = selected->workspace_id;
  std::string scope;
  // The shared split scope needs the wall hidden, so a shown wall leaves the choice to the
  // session's id or "workspace".
  if (!wall_shown && board_has_layout)
    scope = "split";
  else if (in_folder)
    scope = selected->session_id;
  else
    scope = "workspace";
  c.key = folder;
  c.key.push_back('\0');
  c.key += scope;
  return c;
}

std::string context_folder(const std::string& key) { return key.substr(0, key.find('\0')); }

Eviction choose_eviction(const std::map<std::string, bool>& busy_by_key) {
  if (busy_by_key.size() < kept_views) return {};
  // The map runs in key order, so the first idle key in that order goes.
  for (const auto& [key, busy] : busy_by_key)
    if (!busy) return {key, false};
  return {std::nullopt, true};
}

}  // namespace tarv::app::files
