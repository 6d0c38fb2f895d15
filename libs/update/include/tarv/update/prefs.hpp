#pragma once
// "updates.json" in the data directory: whether checks run by themselves,
// and the update that was last staged (so the next launch of that version
// can show its notes once).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/json.hpp"

namespace tarv::updates {

inline constexpr std::string_view kPrefsFileName = "updates.json";

struct Pending {
  std::string version;
  std::vector<std::string> notes;
  friend bool operator==(const Pending&, const Pending&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Pending>);

struct Prefs {
  bool automatic = true;
  std::optional<Pending> pending;
  friend bool operator==(const Prefs&, const Prefs&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Prefs>);

// The most a preferences file of two keys needs.
inline constexpr std::size_t kPrefsMaxBytes = 16 * 1024;

// The file's bytes read as preferences; the reader's reason when they
// break its rules.
std::expected<Prefs, std::string> parse_prefs(std::string_view bytes);

// The defaults (automatic, nothing pending) when the file is missing,
// unreadable or breaks its rules; never fails, never touches the file.
Prefs load_prefs(const std::filesystem::path& data_dir);

// Pretty-printed, replaced through a temporary sibling and a rename, so a
// torn write never leaves a file that reads back as the defaults. A failed
// write is ignored: the in-memory state still holds.
void save_prefs(const std::filesystem::path& data_dir, const Prefs& prefs);

}  // namespace tarv::updates
