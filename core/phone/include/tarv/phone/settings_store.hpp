#pragma once
// The one preferences store of a service: "preferences.json" in the data
// directory, loaded once, replaced atomically on every write. Readers take
// copies; writes are serialised and hold the lock through the flush, so
// revisions are handed out in order without gaps.

#include <filesystem>
#include <mutex>
#include <optional>

#include "tarv/json/value.hpp"
#include "tarv/phone/settings.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::phone {

inline constexpr const char* kPreferencesFileName = "preferences.json";

class SettingsStore {
 public:
  // Loads the file (absent: defaults) and switches the one-time defaults on
  // for a file that has not had them yet, rewriting it. A file that cannot
  // be used (not a regular file, too large, damaged or invalid content) is
  // moved aside: one bad file never stops the service. The members of it
  // that still read and pass the rules keep their values (written to a
  // fresh file), the rest take their defaults. Members this version does
  // not know are kept and ignored.
  static Result<std::unique_ptr<SettingsStore>> open(std::filesystem::path dir);

  [[nodiscard]] settings::Settings get() const;
  // Merges `patch` (an object of keys and new values) into the record,
  // raises the revision and replaces the file; on failure nothing changed.
  Result<settings::Settings> write(const json::Value& patch);

  [[nodiscard]] std::filesystem::path path() const { return dir_ / kPreferencesFileName; }
  // The file this store's opening moved aside, if it did.
  [[nodiscard]] const std::optional<protocol::SetAsideFile>& set_aside() const {
    return set_aside_;
  }

 private:
  SettingsStore(std::filesystem::path dir, settings::FileContent current)
      : dir_(std::move(dir)),
        current_(std::move(current.settings)),
        unknown_(std::move(current.unknown)) {}

  std::filesystem::path dir_;
  mutable std::mutex mutex_;
  settings::Settings current_;
  json::Object unknown_;
  std::optional<protocol::SetAsideFile> set_aside_;
};

namespace settings {
// The body of "settings.update": the refusals of keys no patch may name,
// then the write; the answer's JSON value.
Result<json::Value> update(SettingsStore& store, const json::Value& patch);
}  // namespace settings

}  // namespace tarv::phone
