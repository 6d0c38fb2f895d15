#include "shell/theme_preference.hpp"

#include "tarv/json/parse.hpp"
#include "tarv/platform/settings_file.hpp"

namespace tarv {
namespace {

// The service refuses a larger preferences file.
constexpr std::size_t preferences_max_bytes = 256 * 1024;

}  // namespace

std::string initial_theme_preference(const std::filesystem::path& data_dir) {
  // The service owns this file and says itself what is wrong with it; the
  // window only looks for the theme, and anything unusable means "system".
  auto bytes = platform::read_settings_file(data_dir / "preferences.json", preferences_max_bytes);
  if (!bytes || !*bytes) return "system";
  auto value = json::parse(**bytes);
  if (!value || !value->is_object()) return "system";
  const auto* theme = value->as_object().find("terminal_theme");
  if (!theme || !theme->is_string()) return "system";
  return theme->as_string();
}

}  // namespace tarv
