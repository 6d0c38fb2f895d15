#pragma once
// One update check's heavy half, run off the UI thread: fetch the signed
// feed, decide whether a newer release exists for this platform, and if so
// download, check, unpack and accept it into a per-version staging folder.
//
// Staging root (the updater's cache folder):
//   latest.json, latest.json.sig   the last fetched feed
//   install.log                    output of the last hand-over
//   previous/                      replaced installations
//   <version>/download.tar.gz      the archive while it is checked
//   <version>/app/tarv/            the unpacked release folder
//   <version>/tree.sha256          its digest, taken after unpacking
//   <version>/ready                written last; holds the version text

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarv/update/error.hpp"
#include "tarv/update/feed.hpp"

namespace tarv::updates {

namespace fs = std::filesystem;

// A verified release staged for the hand-over at quit.
struct Ready {
  std::string version;
  std::vector<std::string> notes;
  fs::path app;  // the staged release folder
  friend bool operator==(const Ready&, const Ready&) = default;
};

struct Current {
  friend bool operator==(const Current&, const Current&) = default;
};
using Found = std::variant<Current, Ready>;

struct PipelineInputs {
  std::string platform;  // the installed release's platform key
  fs::path cache_dir;
  update::Feed feed;
  std::string current_version;
  // Called at most once, with the version about to be downloaded.
  std::function<void(const std::string&)> progress;
};

update::Result<Found> run_pipeline(const PipelineInputs& in);

// The release folder inside a version folder, and its marker files.
fs::path staged_app(const fs::path& version_dir);

// Whether a staged release folder is the one to install: a real folder
// ("update_app_missing"), of the expected version ("update_version_mismatch")
// and platform, with its program, and unchanged since it was unpacked
// ("update_team_mismatch" for both).
update::Result<void> accept(const fs::path& app, std::string_view version,
                            std::string_view platform);

// Removes every version folder of the staging root but `keep`; other
// entries are left alone.
void forget_others(const fs::path& root, const std::optional<std::string>& keep);

}  // namespace tarv::updates
