#include "tarv/phone/settings_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>

#include "tarv/phone/private_file.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/platform/settings_file.hpp"

namespace tarv::phone {
namespace {

// The record is a few dozen keys; a larger file is refused, not read.
constexpr std::size_t kPreferencesFileMaxBytes = 256 * 1024;

Error reader_error(const json::Error& e) { return Error{e.text(), {}}; }

// Why a file's content cannot be used as it is, with the bytes when they
// could be read.
struct Refused {
  std::string reason;
  std::optional<std::string> bytes;
};

// The file's content, or why it cannot be used; none when there is no file.
std::expected<std::optional<settings::FileContent>, Refused> load(
    const std::filesystem::path& file) {
  auto bytes = read_whole(file, kPreferencesFileMaxBytes);
  if (!bytes) {
    if (bytes.error().missing) return std::nullopt;
    return std::unexpected(Refused{bytes.error().reason, std::nullopt});
  }
  auto parsed = settings::read_file_text(*bytes);
  if (!parsed) return std::unexpected(Refused{parsed.error().text(), std::move(*bytes)});
  if (auto ok = settings::validate(parsed->settings); !ok)
    return std::unexpected(Refused{ok.error().text(), std::move(*bytes)});
  return std::move(*parsed);
}

// Moves an unusable file aside, so that the first write starts afresh and
// the user's copy is kept beside it.
protocol::SetAsideFile set_preferences_aside(const std::filesystem::path& file,
                                             std::string reason) {
  protocol::SetAsideFile out{file.filename().string(), std::move(reason), std::nullopt};
  auto kept = platform::set_aside_damaged(file, std::chrono::system_clock::now());
  if (kept) out.kept_as = kept->filename().string();
  std::fprintf(stderr, "%s not used as it is: %s; %s\n", out.file.c_str(), out.reason.c_str(),
               kept ? ("kept as " + *out.kept_as).c_str()
                    : ("not moved aside: " + kept.error().chain()).c_str());
  return out;
}

}  // namespace

Result<std::unique_ptr<SettingsStore>> SettingsStore::open(std::filesystem::path dir) {
  const auto file = dir / kPreferencesFileName;
  settings::FileContent loaded;
  std::optional<protocol::SetAsideFile> moved;
  // One bad value must not cost every other setting: what still reads is
  // kept and written to a fresh file, the damaged one stays beside it.
  bool salvaged = false;
  if (auto content = load(file); !content) {
    moved = set_preferences_aside(file, "invalid_preferences: " + content.error().reason);
    // Only once the user's copy is safe beside it may a fresh file take the name.
    if (content.error().bytes && moved->kept_as) {
      if (auto kept = settings::salvage_file_text(*content.error().bytes); kept && kept->kept > 0) {
        loaded = std::move(kept->content);
        salvaged = true;
      }
    }
  } else if (*content) {
    loaded = std::move(**content);
  }

  std::unique_ptr<SettingsStore> store(new SettingsStore(std::move(dir), std::move(loaded)));
  store->set_aside_ = std::move(moved);
  json::Object patch;
  {
    std::lock_guard lock(store->mutex_);
    struct stat st {};
    const bool file_exists = ::stat(file.c_str(), &st) == 0 || salvaged;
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
  if (!patch.empty() || salvaged) {
    auto w = store->write(json::Value(std::move(patch)));
    if (!w && !salvaged) return std::unexpected(w.error());
    // The kept values still hold for this run; only the fresh file is missing.
    if (!w)
      std::fprintf(stderr, "%s: the kept settings were not written: %s\n", kPreferencesFileName,
                   w.error().text().c_str());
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

  auto replaced =
      replace_private(dir_ / (".preferences-" + platform::random_uuid()),
                      dir_ / kPreferencesFileName, settings::file_text(*next, unknown_));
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
