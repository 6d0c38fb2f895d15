#pragma once
// The one preferences store of a service: "preferences.json" in the data
// directory, loaded once, replaced atomically on every write. Readers take
// copies; writes are serialised and hold the lock through the flush, so
// revisions are handed out in order without gaps.

#include <filesystem>
#include <mutex>

#include "tarv/json/value.hpp"
#include "tarv/phone/settings.hpp"

namespace tarv::phone {

inline constexpr const char* kPreferencesFileName = "preferences.json";

class SettingsStore {
 public:
  // Loads the file (absent: defaults) and switches the one-time defaults on
  // for a file that has not had them yet, rewriting it.
  static Result<std::unique_ptr<SettingsStore>> open(std::filesystem::path dir);

  [[nodiscard]] settings::Settings get() const;
  // Merges `patch` (an object of keys and new values) into the record,
  // raises the revision and replaces the file; on failure nothing changed.
  Result<settings::Settings> write(const json::Value& patch);

  [[nodiscard]] std::filesystem::path path() const { return dir_ / kPreferencesFileName; }

 private:
  SettingsStore(std::filesystem::path dir, settings::Settings current)
      : dir_(std::move(dir)), current_(std::move(current)) {}

  std::filesystem::path dir_;
  mutable std::mutex mutex_;
  settings::Settings current_;
};

namespace settings {
// The body of "settings.update": the refusals of keys no patch may name,
// then the write; the answer's JSON value.
Result<json::Value> update(SettingsStore& store, const json::Value& patch);
}  // namespace settings

}  // namespace tarv::phone
