/*
 * Boils workspaces, worktrees and per-folder counts down to one 64-bit number that a render can
 * compare with an earlier one. Each list goes into a running hash as its size followed by the
 * fields of its rows, and the state left at the end is the digest. Rows are mixed in sequence, so
 * their order counts as well as their content.
 */
#include "sidebar/drawn_inputs.hpp"

#include <functional>
#include <string_view>

namespace tarv::app::sidebar {

namespace {

// Each field hashed whole (the library's string hash reads words, not
// bytes: it runs each render) with its length, then mixed in, so that
// fields never run into each other.
class Digest {
 public:
  Digest& add(std::string_view bytes) {
    mix(std::hash<std::string_view>{}(bytes));
    mix(bytes.size());
    return *this;
  }
  Digest& add(std::uint64_t number) {
    mix(number);
    return *this;
  }
  // The leading 1 or 0 keeps an absent number apart from a present zero: nullopt mixes 0, a held 0
  // mixes 1 and then 0.
  Digest& add(const std::optional<std::uint64_t>& number) {
    mix(number ? 1 : 0);
    if (number) mix(*number);
    return *this;
  }
  std::uint64_t value() const { return h_; }

 private:
  void mix(std::uint64_t v) {
    h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
    h_ *= 0x100000001B3ull;
  }

  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::uint64_t catalogue_digest(std::span<const protocol::Workspace> workspaces,
                               std::span<const protocol::Worktree> worktrees,
                               const protocol::FolderSessionCounts& counts) {
  Digest d;
  d.add(std::uint64_t{workspaces.size()});
  for (const auto& w : workspaces)
    d.add(w.id)
        .add(w.path)
        .add(w.title)
        .add(static_cast<std::uint64_t>(w.position))
        .add(w.session_count)
        .add(w.active_session_count)
        .add(w.archived_session_count);
  // The size marks where the workspaces end and the worktrees begin.
  d.add(std::uint64_t{worktrees.size()});
  for (const auto& w : worktrees)
    d.add(w.path)
        .add(w.workspace_id)
        .add(w.branch)
        .add(w.base)
        .add(w.purpose)
        .add(static_cast<std::uint64_t>(w.created_ms))
        .add(std::uint64_t{w.missing});
  d.add(std::uint64_t{counts.size()});
  for (const auto& [folder, count] : counts) d.add(folder).add(count);
  return d.value();
}

}  // namespace tarv::app::sidebar
