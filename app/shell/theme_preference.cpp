#include "shell/theme_preference.hpp"

#include <fstream>
#include <iterator>

#include "tarv/json/parse.hpp"

namespace tarv {

std::string initial_theme_preference(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / "preferences.json", std::ios::binary);
  if (!in) return "system";
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto value = json::parse(bytes);
  if (!value || !value->is_object()) return "system";
  const auto* theme = value->as_object().find("terminal_theme");
  if (!theme || !theme->is_string()) return "system";
  return theme->as_string();
}

}  // namespace tarv
