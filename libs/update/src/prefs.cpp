#include "tarv/update/prefs.hpp"

#include <fstream>
#include <sstream>

#include "tarv/platform/private_files.hpp"

namespace tarv::updates {

const json::RecordDescriptor& json_record(json::Tag<Pending>) {
  static const auto d = json::Record<Pending>("Pending")
                            .field("version", &Pending::version)
                            .field("notes", &Pending::notes)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Prefs>) {
  static const auto d = json::Record<Prefs>("Prefs")
                            .field("auto", &Prefs::automatic, json::defaulted)
                            .field("pending", &Prefs::pending)
                            .build();
  return d;
}

Prefs load_prefs(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / kPrefsFileName, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {};
  auto prefs = json::from_bytes<Prefs>(text.str());
  if (!prefs) return {};
  return std::move(*prefs);
}

void save_prefs(const std::filesystem::path& data_dir, const Prefs& prefs) {
  (void)platform::write_private_file_atomic(data_dir / kPrefsFileName,
                                            json::to_text(prefs, json::Style::Pretty));
}

}  // namespace tarv::updates
