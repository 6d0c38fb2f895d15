#pragma once
// What a project row shows of its sessions (their count and most urgent
// dot), kept per project while what it was worked out from stays: the
// projects, worktrees and the service's counts (as their digest), whether
// the window is synced, and when the sessions of the project's folders
// last changed (see `FolderIndex::changed_at`). One session's delta so
// works out the facts of its own project again, not those of every row
// in view, each of which reads all its folders' sessions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sidebar/sidebar_model.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::app::sidebar {

struct ProjectFacts {
  std::uint64_t count = 0;
  std::optional<protocol::Tone> tone;
  friend bool operator==(const ProjectFacts&, const ProjectFacts&) = default;
};

// Worked out afresh (`project_session_count`, `project_tone`).
ProjectFacts project_facts(const Inputs& in, const State& st,
                           const protocol::FolderSessionCounts& counts, std::string_view project,
                           std::int64_t now);

class ProjectFactsCache {
 public:
  // `catalogue` is `catalogue_digest` of the inputs' projects, worktrees
  // and `counts`. Without an index kept by a `FolderIndexCache` the facts
  // are worked out every time.
  ProjectFacts of(const Inputs& in, const State& st, const protocol::FolderSessionCounts& counts,
                  std::uint64_t catalogue, std::string_view project, std::int64_t now);

 private:
  struct Kept {
    std::uint64_t catalogue = 0;
    bool synced = false;
    // The project's folder's change number, then each worktree folder's.
    std::vector<std::uint64_t> changed;
    ProjectFacts facts;
  };
  std::unordered_map<std::string, Kept, FolderIndex::Hash, std::equal_to<>> kept_;
  // The index the kept facts were read through: a new one (the list read
  // again) drops them all, so folders gone since are not kept forever.
  std::uint64_t built_ = 0;
};

}  // namespace tarv::app::sidebar
