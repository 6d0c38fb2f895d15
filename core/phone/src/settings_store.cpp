#include "tarv/phone/settings_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "tarv/phone/private_file.hpp"
#include "tarv/platform/random_uuid.hpp"

namespace tarv::phone {
namespace {

// The record is a few dozen keys; a larger file is refused, not read.
constexpr std::size_t kPreferencesFileMaxBytes = 256 * 1024;

Error reader_error(const json::Error& e) { return Error{e.text(), {}}; }

}  // namespace

Result<std::unique_ptr<SettingsStore>> SettingsStore::open(std::filesystem::path dir) {
  const auto file = dir / kPreferencesFileName;
  settings::Settings loaded;
  auto bytes = read_whole(file, kPreferencesFileMaxBytes);
  if (!bytes) {
    if (!bytes.error().missing) return fail("invalid_preferences", bytes.error().reason);
  } else {
    auto parsed = settings::read_file_text(*bytes);
    if (!parsed) return fail("invalid_preferences", parsed.error().text());
    loaded = std::move(*parsed);
  }
  if (auto ok = settings::validate(loaded); !ok) return std::unexpected(ok.error());

  std::unique_ptr<SettingsStore> store(new SettingsStore(std::move(dir), std::move(loaded)));
  json::Object patch;
  {
    std::lock_guard lock(store->mutex_);
    struct stat st {};
    const bool file_exists = ::stat(file.c_str(), &st) == 0;
    auto apply_once = [&](bool& applied, bool& feature, const char* applied_key,
                          const char* feature_key) {
      if (applied) return;
      if (!file_exists) {
        // Nothing to rewrite yet: the first update writes both.
        feature = true;
        applied = true;
      } else {
        patch.set(feature_key, json::Value(true));
        patch.set(applied_key, json::Value(true));
      }
    };
    auto& s = store->current_;
    apply_once(s.notifications_default_applied, s.notifications_enabled,
               "notifications_default_applied", "notifications_enabled");
    apply_once(s.clipboard_write_default_applied, s.clipboard_write_enabled,
               "clipboard_write_default_applied", "clipboard_write_enabled");
  }
  if (!patch.empty()) {
    if (auto w = store->write(json::Value(std::move(patch))); !w) return std::unexpected(w.error());
  }
  return store;
}

settings::Settings SettingsStore::get() const {
  std::lock_guard lock(mutex_);
  return current_;
}

Result<settings::Settings> SettingsStore::write(const json::Value& patch) {
  const json::Object* members = patch.if_object();
  if (members == nullptr) return fail("settings_patch_must_be_an_object");

  std::lock_guard lock(mutex_);
  json::Value merged = json::to_value(current_);
  json::Object& object = merged.as_object();
  for (const auto& m : *members) object.set(m.key, m.value);
  auto next = json::from_value<settings::Settings>(merged);
  if (!next) return std::unexpected(reader_error(next.error()));

  if (current_.revision == std::numeric_limits<std::uint64_t>::max()) {
    return fail("preferences_revision_exhausted");
  }
  next->revision = current_.revision + 1;
  if (auto ok = settings::validate(*next); !ok) return std::unexpected(ok.error());

  auto replaced = replace_private(dir_ / (".preferences-" + platform::random_uuid()),
                                  dir_ / kPreferencesFileName, settings::file_text(*next));
  if (!replaced) return std::unexpected(replaced.error());
  current_ = *next;
  return std::move(*next);
}

namespace settings {

Result<json::Value> update(SettingsStore& store, const json::Value& patch) {
  if (auto code = protocol::patch_refusal(patch)) return fail(std::string(*code));
  auto next = store.write(patch);
  if (!next) return std::unexpected(next.error());
  return json::to_value(next->answer());
}

}  // namespace settings
}  // namespace tarv::phone
