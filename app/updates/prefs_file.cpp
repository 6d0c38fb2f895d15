/*
 * Turns the stored preferences into usable Prefs, falling back to the defaults when reading or
 * parsing fails.
 */
#include "updates/prefs_file.hpp"

#include <string>
#include <utility>

namespace tarv::updates {

PrefsFile read_prefs_file(const std::filesystem::path& data_dir,
                          std::chrono::system_clock::time_point now) {
  const std::string name(kPrefsFileName);
  auto loaded = settings_file::read(data_dir, name, kPrefsMaxBytes, now);
  // A missing file also lands here, with set_aside empty, so defaults alone don't mean damage.
  if (!loaded.bytes) return {Prefs{}, std::move(loaded.set_aside)};
  auto prefs = parse_prefs(*loaded.bytes);
  if (!prefs)
    return {Prefs{}, settings_file::damaged(data_dir, name, std::move(prefs.error()), now)};
  return {std::move(*prefs), std::nullopt};
}

}  // namespace tarv::updates
