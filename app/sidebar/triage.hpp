#pragma once
// The activity board's projection: every project's sessions sorted into
// the sections needing the user, working, unread, read and idle, with the
// project chips, the counts of the status pills and the short context line
// of each card. Pure; rebuilt on every render.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sidebar/sidebar_model.hpp"
#include "tarv/client/launcher.hpp"

namespace tarv::app::activity {

using protocol::Session;

enum class StatusFilter : std::uint8_t { All, Attention, Working, Unread };
enum class TriageBucket : std::uint8_t { Attention, Working, Unread, Read, Idle };

struct ProjectChip {
  std::string path;
  std::string name;
  unsigned count = 0;
  friend bool operator==(const ProjectChip&, const ProjectChip&) = default;
};

struct TriageProjection {
  std::vector<const Session*> attention, working, unread, read, idle;
  std::vector<ProjectChip> projects;
  std::vector<std::string> readable;
  std::vector<std::string> urgent;
  std::vector<std::string> wall;
  unsigned attention_count = 0;
  unsigned working_count = 0;
  unsigned unread_count = 0;
  unsigned active_count = 0;
  bool has_frozen = false;
};

bool is_unread(const Session& s, bool synced);
TriageBucket classify_bucket(const Session& s, bool synced,
                             const std::set<std::string>* frozen = nullptr);
// `query` is already trimmed and lower-cased.
bool matches_query(const Session& s, std::u32string_view query,
                   std::span<const api::Launcher> launchers, std::string_view project_name);

struct TriageInputs {
  std::span<const Session> sessions;
  std::span<const sidebar::ProjectGroup> groups;
  std::span<const protocol::Worktree> worktrees;
  std::span<const protocol::Workspace> workspaces;  // for display names
  std::span<const api::Launcher> launchers;
  bool synced = false;
  std::string_view query;
  std::optional<std::string> project;
  const std::set<std::string>* frozen = nullptr;
  // The list's change count (`sync::SessionData::changes`); with it the
  // projection may be kept until the list or the board's filters move.
  std::optional<std::uint64_t> changes;
};
TriageProjection project_triage(const TriageInputs& in);

// The projection of the last inputs, worked out again only when they
// differ: ten thousand sessions are sorted once per change of the list or
// of the filters, not once per frame. Inputs without a change count are
// never kept.
class TriageCache {
 public:
  const TriageProjection& of(const TriageInputs& in);

 private:
  struct Key {
    std::uint64_t changes = 0;
    const Session* data = nullptr;
    std::size_t size = 0;
    std::vector<sidebar::ProjectGroup> groups;
    const protocol::Worktree* worktrees = nullptr;
    std::size_t worktree_count = 0;
    const protocol::Workspace* workspaces = nullptr;
    std::size_t workspace_count = 0;
    const api::Launcher* launchers = nullptr;
    std::size_t launcher_count = 0;
    bool synced = false;
    std::string query;
    std::optional<std::string> project;
    std::set<std::string> frozen;
    friend bool operator==(const Key&, const Key&) = default;
  };
  static Key key_of(const TriageInputs& in);

  std::optional<Key> key_;
  TriageProjection projection_;
};

struct CardContext {
  std::optional<std::pair<std::string, std::uint32_t>> badge;  // label, 0xRRGGBB
  std::string text;
};
// `scheme`: 0 light, 1 dark, 2 black.
std::optional<CardContext> card_context(const Session& s, TriageBucket bucket, bool synced,
                                        std::uint8_t scheme);

// The title a session is shown under: its launcher's title when named
// after the launcher and not renamed, else its own title.
std::string session_title(const Session& s, std::span<const api::Launcher> launchers);

}  // namespace tarv::app::activity
