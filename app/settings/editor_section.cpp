// The "外部编辑器" section: the program the window opens project files with
// outside itself, an absolute path and a JSON list of arguments in which
// {path} stands for the file. Empty means the system's default application.
// The recipe is one preference of the service, which checks it again and
// starts it without a shell.

#include "settings/layout.hpp"
#include "settings/option_controls.hpp"
#include "settings/run_action.hpp"
#include "tarv/client/settings_texts.hpp"

namespace tarv::app::settings {

void SettingsView::save_editor(Cx& cx) {
  auto patch = api::editor_settings_patch(editor_fields_.executable.read().text(),
                                          editor_fields_.args.read().text());
  if (!patch) {
    pipeline_.status_text = patch.error().message();
    cx.notify();
    return;
  }
  save_editor_patch(patch->as_object(), "正在保存编辑器…", cx);
}

void SettingsView::reset_editor(Cx& cx) {
  json::Object patch;
  patch.set("external_editor", json::Value(nullptr));
  save_editor_patch(std::move(patch), "正在恢复系统编辑器…", cx);
}

void SettingsView::save_editor_patch(json::Object patch, std::string_view progress, Cx& cx) {
  run_action<client::SettingsUpdate>(
      progress, protocol::SettingsPatch{json::Value(std::move(patch))}, std::nullopt,
      [](SettingsView& v, protocol::SettingsResult result, Cx& cx) {
        // The fields show what the service kept once it answered; a reply
        // older than the record applied confirms nothing, so what the user
        // typed stays and the next reload leaves it alone.
        v.settings_saved(std::move(result), SavedFields::Editor, cx);
      },
      cx);
}

ui::Element SettingsView::editor_body(const theme::Palette& p, bool enabled, ui::Window& window,
                                      Cx& cx) {
  auto self = cx.weak_entity();
  return card(p)
      .id("editor-card")
      .child(ui::div()
                 .flex_col()
                 .p(ui::rems(1))
                 .gap(ui::rems(0.75f))
                 .child(field(p, "可执行文件", ui::view(editor_fields_.executable, window)))
                 .child(field(p, "参数", ui::view(editor_fields_.args, window)))
                 .child(ui::div()
                            .flex_row()
                            .justify_end()
                            .gap(ui::rems(0.5f))
                            .child(control(p, "恢复系统默认", "reset-editor", enabled, false,
                                           [self] {
                                             self.update([](SettingsView& v, Cx& cx) {
                                               v.reset_editor(cx);
                                             });
                                           }))
                            .child(control(p, "保存编辑器", "save-editor", enabled && editor_dirty_,
                                           false, [self] {
                                             self.update([](SettingsView& v, Cx& cx) {
                                               v.save_editor(cx);
                                             });
                                           }))));
}

}  // namespace tarv::app::settings
