/*
 * Keeps the updater's settings, the automatic switch and the update waiting to be installed, in
 * one small JSON file in the data folder. Reading falls back to default settings and saving
 * reports no failure, so callers have no error to handle. Callers that change one value load the
 * settings first and save the whole record.
 */
#include "tarv/update/prefs.hpp"

#include "tarv/platform/private_files.hpp"
#include "tarv/platform/settings_file.hpp"

namespace tarv::updates {

const json::RecordDescriptor& json_record(json::Tag<Pending>) {
  static const auto d = json::Record<Pending>("Pending")
                            .field("version", &Pending::version)
                            .field("notes", &Pending::notes)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Prefs>) {
  // The key in the file is "auto", which is a C++ keyword and cannot name the member.
  static const auto d = json::Record<Prefs>("Prefs")
                            .field("auto", &Prefs::automatic, json::defaulted)
                            .field("pending", &Prefs::pending)
                            .build();
  return d;
}

std::expected<Prefs, std::string> parse_prefs(std::string_view bytes) {
  auto prefs = json::from_bytes<Prefs>(bytes);
  if (!prefs) return std::unexpected(prefs.error().text());
  return std::move(*prefs);
}

Prefs load_prefs(const std::filesystem::path& data_dir) {
  // Two keys; a file of more than a few kilobytes is not ours. Unusable
  // files read as the defaults, as a damaged one always has.
  auto text = platform::read_settings_file(data_dir / kPrefsFileName, kPrefsMaxBytes);
  // Both a failed read and a result without text give the defaults.
  if (!text || !*text) return {};
  return parse_prefs(**text).value_or(Prefs{});
}

// The result of the write is dropped: if it fails, the change is lost at the next load.
void save_prefs(const std::filesystem::path& data_dir, const Prefs& prefs) {
  (void)platform::write_private_file_atomic(data_dir / kPrefsFileName,
                                            json::to_text(prefs, json::Style::Pretty));
}

}  // namespace tarv::updates
