/*
 * Creates, fills and clears the text inputs of the launcher form and the editor fields. Argument
 * lists pass through `json_list` on their way into an input, so the user edits them as JSON text.
 * Saving is done elsewhere, by code that reads the inputs' text.
 */
#include "settings/launcher_form.hpp"

#include <fmt/format.h>

#include "tarv/json/write.hpp"
#include "tarv/protocol/paths.hpp"

namespace tarv::app::settings {

namespace {

ui::Entity<input::TextInput> make_input(ui::App& app, std::string text, std::string placeholder,
                                        std::string id) {
  return app.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
    input::TextInput t(std::move(text), std::move(placeholder), false, app);
    t.id = std::move(id);
    return t;
  });
}

void set(ui::Entity<input::TextInput>& input, const std::string& text) {
  input.update([&](input::TextInput& t, input::TextInput::Cx& icx) { t.set_text(text, icx); });
}

}  // namespace

// No items give "[]"; two items a and b give ["a","b"]. The comma is written before each item but
// the first.
std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    json::append_quoted(out, items[i]);
  }
  return out + "]";
}

// Shows the found executable when there is one, otherwise the command as configured.
std::string launcher_detail(const api::Launcher& launcher) {
  const auto path = protocol::tilde(launcher.executable.value_or(launcher.command));
  return launcher.installed ? path : fmt::format("{} · 未检测到可执行文件", path);
}

LauncherForm LauncherForm::create(ui::App& app) {
  return LauncherForm{std::nullopt, make_input(app, "", "启动项名称", "launcher-title"),
                      make_input(app, "", "可执行文件的绝对路径", "launcher-executable"),
                      make_input(app, "[]", "JSON 参数数组，例如 [\"--flag\"]", "launcher-args")};
}

// Dropping `editing` matters as much as emptying the fields: a save takes its id from there and
// would otherwise write to the launcher edited before.
void LauncherForm::reset() {
  editing.reset();
  set(title, "");
  set(executable, "");
  set(args, "[]");
}

// The form gets `command`, not the detected `executable`, so saving without changes sends back the
// configured value.
void LauncherForm::load(const api::Launcher& launcher) {
  editing = launcher.id;
  set(title, launcher.title);
  set(executable, launcher.command);
  set(args, json_list(launcher.args));
}

EditorFields EditorFields::create(ui::App& app,
                                  const std::optional<protocol::ExternalEditor>& recipe) {
  return EditorFields{
      make_input(app, recipe ? recipe->executable : std::string(),
                 "编辑器可执行文件的绝对路径；留空使用系统默认", "editor-executable"),
      make_input(app, recipe ? json_list(recipe->args) : std::string("[\"{path}\"]"),
                 "JSON 参数数组，{path} 表示文件", "editor-args")};
}

// Unlike `create`, which falls back to ["{path}"], this leaves the text shown without a recipe to
// the caller.
void EditorFields::fill(const std::optional<protocol::ExternalEditor>& recipe,
                        std::string_view no_recipe_args) {
  set(executable, recipe ? recipe->executable : std::string());
  set(args, recipe ? json_list(recipe->args) : std::string(no_recipe_args));
}

}  // namespace tarv::app::settings
