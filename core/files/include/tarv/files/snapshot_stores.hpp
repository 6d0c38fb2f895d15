#pragma once
// Private turn snapshot stores: one bare git repository per project folder
// below the data directory, holding a parentless commit per launch (the
// step) and role ("base" or "end") under refs/tarv/<step>/<name>. Stores
// are readable by the user alone, and the data directory itself is never
// captured, even from a folder that holds it (a session in the home folder).

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/files/outcome.hpp"

namespace tarv::files {

using std::filesystem::path;

inline constexpr std::size_t kSnapshotFileSize = 2'097'152;
inline constexpr std::uint64_t kSnapshotTotal = 314'572'800;
inline constexpr std::size_t kSnapshotFiles = 20'000;
inline constexpr std::uint64_t kStoreKiB = 2'097'152;

// The store directory of a folder: "snapshots/<24 hex digits of SHA-256>".
path snapshot_store(const path& data_dir, std::string_view folder);

// Whether a step name may become part of a ref: 1 to 64 ASCII letters,
// digits, "-" or "_", not beginning with "-" (launch ids are UUIDs).
bool valid_step(std::string_view step);

// Trimmed lossy text of git output.
std::string git_text(std::string_view bytes);

class SnapshotStores {
 public:
  explicit SnapshotStores(path data_dir) : data_dir_(std::move(data_dir)) {}

  [[nodiscard]] path store(std::string_view folder) const {
    return snapshot_store(data_dir_, folder);
  }

  // Runs git in the store (20 s), with the folder as work tree when given.
  // The user's system and global configuration are not read.
  Outcome<std::string> git(const path& store, const path* work_tree,
                           const std::vector<std::string>& args, std::size_t cap) const;

  // Records the folder's current content in the store; its tree id.
  Outcome<std::string> tree(const path& store, const path& folder);
  Outcome<void> capture(const path& store, const path& folder, std::string_view step,
                        std::string_view name);
  Outcome<void> begin(const path& store, const path& folder, std::string_view step);
  std::optional<std::string> resolve(const path& store, std::string_view step,
                                     std::string_view name) const;
  std::optional<std::string> base(const path& store, std::string_view step) const;
  void forget(const path& store, std::string_view step);
  // At start: makes every store owner-only, removes the stores no launch
  // refers to and those holding copies of the data directory.
  void sweep();

  static void mark_too_large(const path& store);
  static bool known_too_large(const path& store);

 private:
  std::shared_ptr<std::mutex> lock_of(const path& store);
  Outcome<void> initialise(const path& store, const path& folder) const;
  bool has_refs(const path& store) const;
  bool holds_service_data(const path& store) const;

  path data_dir_;
  std::mutex locks_mutex_;
  std::map<std::string, std::shared_ptr<std::mutex>> locks_;
};

}  // namespace tarv::files
