#pragma once
// The form of the launchers section and the fields of the editor section.
// A custom launcher and the external editor are each an absolute program
// path and a JSON list of arguments: the window checks them before sending,
// and the service checks them again and starts them without a shell, so no
// text typed here is ever read by one.

#include <optional>
#include <string>

#include "tarv/client/launcher.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/app.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::settings {

struct LauncherForm {
  // The custom launcher being edited; none while the form adds one.
  std::optional<std::string> editing;
  ui::Entity<input::TextInput> title;
  ui::Entity<input::TextInput> executable;
  ui::Entity<input::TextInput> args;

  static LauncherForm create(ui::App& app);
  // Back to adding, with empty fields and "[]" for the arguments.
  void reset();
  // Loads a launcher into the form for editing.
  void load(const api::Launcher& launcher);
};

struct EditorFields {
  ui::Entity<input::TextInput> executable;
  ui::Entity<input::TextInput> args;

  // Filled from the recipe; without one the arguments read `no_recipe_args`.
  static EditorFields create(ui::App& app, const std::optional<protocol::ExternalEditor>& recipe);
  void fill(const std::optional<protocol::ExternalEditor>& recipe, std::string_view no_recipe_args);
};

// A list of texts as compact JSON (["--flag","含空格的参数"]).
std::string json_list(const std::vector<std::string>& items);

// "{path} · 未检测到可执行文件" for a launcher whose program was not found.
std::string launcher_detail(const api::Launcher& launcher);

}  // namespace tarv::app::settings
