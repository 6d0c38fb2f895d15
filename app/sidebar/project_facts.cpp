/*
 * Works out a project's session count and tone, and keeps them per project until a compared value
 * changes. Without a built index the cache is bypassed; a new build number clears it, and after
 * that the catalogue, synced flag and change numbers must all match.
 */
#include "sidebar/project_facts.hpp"

#include "sidebar/project_view.hpp"

namespace tarv::app::sidebar {

ProjectFacts project_facts(const Inputs& in, const State& st,
                           const protocol::FolderSessionCounts& counts, std::string_view project,
                           std::int64_t now) {
  return {project_session_count(in, counts, project), project_tone(in, st, project, now)};
}

ProjectFacts ProjectFactsCache::of(const Inputs& in, const State& st,
                                   const protocol::FolderSessionCounts& counts,
                                   std::uint64_t catalogue, std::string_view project,
                                   std::int64_t now) {
  if (!in.by_folder || in.by_folder->built == 0) return project_facts(in, st, counts, project, now);
  if (in.by_folder->built != built_) {
    kept_.clear();
    built_ = in.by_folder->built;
  }
  // The numbers are compared by position and length, so an added or removed worktree also forces
  // fresh facts.
  std::vector<std::uint64_t> changed{in.by_folder->changed_at(project)};
  for (const auto* w : project_worktrees(in, project))
    changed.push_back(in.by_folder->changed_at(w->path));
  auto it = kept_.find(project);
  if (it != kept_.end() && it->second.catalogue == catalogue && it->second.synced == in.synced &&
      it->second.changed == changed)
    return it->second.facts;
  Kept k{catalogue, in.synced, std::move(changed), project_facts(in, st, counts, project, now)};
  // Assigned in place, because emplace would leave an existing entry as it was.
  if (it != kept_.end()) {
    it->second = std::move(k);
    return it->second.facts;
  }
  return kept_.emplace(std::string(project), std::move(k)).first->second.facts;
}

}  // namespace tarv::app::sidebar
