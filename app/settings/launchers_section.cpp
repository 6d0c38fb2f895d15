// The launchers half of the "启动项与常用命令" section: every launcher the
// service lists with its detection state and a visibility switch, and the
// form that adds or edits a custom launcher (an absolute program path and a
// JSON list of arguments, never a shell line). Every change is one
// receipt-backed action; the reload after it brings the new list. The
// project's snippets follow below the form.

#include <fmt/format.h>

#include "settings/layout.hpp"
#include "settings/option_controls.hpp"
#include "settings/run_action.hpp"
#include "tarv/client/settings_texts.hpp"

namespace tarv::app::settings {

namespace {

// Shown after adding and after editing alike, since both go through `save_launcher`.
constexpr std::string_view launcher_saved_text =
    "启动项已保存；从侧栏打开会话。自定义命令只提供终端能力，不冒充官方状态接入。";

}  // namespace

// Replaces the shown launchers with the window's list. A launcher whose id is new here keeps the
// detection values it came with, and one missing from the new list disappears.
void SettingsView::apply_launchers(api::Launchers launchers, Cx& cx) {
  // What the service detected is kept for launchers already shown; the
  // window's list may be older than the view's last reload.
  for (auto& l : launchers)
    if (const auto* known = api::find_launcher(launchers_, l.id)) {
      l.installed = known->installed;
      l.executable = known->executable;
      l.handles_clipboard_images = known->handles_clipboard_images;
      l.unchecked = known->unchecked;
    }
  // This has to follow the loop: `known` points into the old `launchers_`, which is gone after the
  // assignment.
  launchers_ = std::move(launchers);
  // Records where the list came from; `after_launcher_change` clears it again once the service's
  // own list is wanted.
  launchers_from_desktop_ = true;
  cx.notify();
}

void SettingsView::after_launcher_change(Cx& cx) {
  // The window's list changes only with its next snapshot: the service's
  // own list is the newer one after a change made here.
  launchers_from_desktop_ = false;
  // The flag is cleared before the reload is asked for, so the reload already starts with the
  // service's list preferred.
  reload(cx);
}

void SettingsView::edit_launcher(const api::Launcher& launcher, Cx& cx) {
  // A running save or removal resets the form when it succeeds, which would wipe a launcher loaded
  // in the meantime.
  if (pipeline_.busy) return;
  launcher_form_.load(launcher);
  pipeline_.status_text = "正在编辑启动项；修改后保存，或取消编辑。";
  cx.notify();
}

// Used by the form's own button and by the replies to a save and a removal. It leaves the status
// text alone, so each caller sets its own.
void SettingsView::reset_launcher(Cx& cx) {
  launcher_form_.reset();
  cx.notify();
}

// Adds or updates, depending on `editing`. The texts are checked first; only a request that passes
// is sent.
void SettingsView::save_launcher(Cx& cx) {
  // While editing, the launcher's own id is reused, so the save updates it. Otherwise a new id is
  // made from "user-" and a fresh request id.
  const auto id = launcher_form_.editing.value_or(fmt::format("user-{}", api::request_id()));
  const auto* known = api::find_launcher(launchers_, id);
  // The form has no visibility field, so the current state is carried over: editing a hidden
  // launcher keeps it hidden. A new id is not found in `launchers_` and starts visible.
  auto params = api::launcher_settings_request(
      id, launcher_form_.title.read().text(), launcher_form_.executable.read().text(),
      launcher_form_.args.read().text(), known ? known->visible : true);
  // On a failed check only the status changes. The form keeps its texts and `editing`, so the user
  // can correct them and save again.
  if (!params) {
    pipeline_.status_text = params.error().message();
    cx.notify();
    return;
  }
  // This request id belongs to the action itself and is separate from the one that may have become
  // part of the launcher's id above.
  run_action<client::LauncherUpsert>(
      "正在保存启动项…", std::move(*params), api::request_id(),
      [](SettingsView& v, protocol::LauncherChanged, Cx& cx) {
        // The form is cleared when the reply arrives, not when the request is sent, so the typed
        // text stays in place while the action runs.
        v.reset_launcher(cx);
        v.pipeline_.status_text = std::string(launcher_saved_text);
        v.after_launcher_change(cx);
      },
      cx);
}

// The only launcher action here that goes through a prompt. The id is moved into the request at
// once, so nothing depends on the row that was clicked.
void SettingsView::remove_launcher(std::string id, Cx& cx) {
  ui::Prompt prompt;
  prompt.message = "移除此自定义启动项？";
  prompt.detail = "仅移除 TARV-vezu 启动项，不删除程序或配置。仍被会话记录引用的启动项会拒绝移除。";
  confirm_action<client::LauncherRemove>(
      std::move(prompt), "正在移除启动项…", protocol::LauncherRef{std::move(id)},
      [](SettingsView& v, protocol::LauncherChanged, Cx& cx) {
        // The removed launcher may be the one loaded in the form. Resetting drops its id, so the
        // next save creates a launcher instead of bringing back the removed id.
        v.reset_launcher(cx);
        v.pipeline_.status_text = "启动项记录已移除，本机程序和配置未删除。";
        v.after_launcher_change(cx);
      },
      cx);
}

// Leaves the form untouched, so an edit in progress survives the switch. A later save reads the
// visibility from `launchers_`, not from the time the edit began.
void SettingsView::set_launcher_visible(std::string id, bool visible, Cx& cx) {
  run_action<client::LauncherVisibility>(
      "正在更新启动项…", protocol::LauncherShown{std::move(id), visible}, api::request_id(),
      [](SettingsView& v, protocol::LauncherChanged, Cx& cx) {
        v.pipeline_.status_text = "启动项显示状态已更新。";
        v.after_launcher_change(cx);
      },
      cx);
}

ui::Element SettingsView::launcher_row(const theme::Palette& p, const api::Launcher& launcher,
                                       bool enabled, Cx& cx) {
  auto self = cx.weak_entity();
  auto controls = ui::div().flex_row().items_center().gap(ui::rems(0.5f));
  // Built-in launchers get only the visibility switch; editing and removing are for custom ones.
  if (!launcher.built_in) {
    // The handlers hold copies of the launcher or its id, because `launchers_` can be replaced
    // between drawing and the click. The view itself is held weakly, so a row does not keep it
    // alive.
    controls = std::move(controls)
                   .child(control(p, "编辑", "edit-launcher-" + launcher.id, enabled, false,
                                  [self, launcher] {
                                    self.update([&](SettingsView& v, Cx& cx) {
                                      v.edit_launcher(launcher, cx);
                                    });
                                  }))
                   .child(control(p, "移除", "remove-launcher-" + launcher.id, enabled, false,
                                  [self, id = launcher.id] {
                                    self.update([&](SettingsView& v, Cx& cx) {
                                      v.remove_launcher(id, cx);
                                    });
                                  }));
  }
  controls = std::move(controls).child(switch_control(
      p, "visible-" + launcher.id, fmt::format("在启动列表中显示 {}", launcher.title),
      launcher.visible, enabled, [self, id = launcher.id, visible = launcher.visible] {
        // Sends the opposite of the state that was drawn, not of the current one. Two quick clicks
        // on a row drawn visible both ask for hidden.
        self.update([&](SettingsView& v, Cx& cx) { v.set_launcher_visible(id, !visible, cx); });
      }));
  return row_with(p, launcher.title, launcher_detail(launcher), std::move(controls))
      .id("launcher-" + launcher.id);
}

// Stacks the list, the form and the snippets. `enabled` gates the rows and the save button.
ui::Element SettingsView::launchers_body(const theme::Palette& p, bool enabled, ui::Window& window,
                                         Cx& cx) {
  auto self = cx.weak_entity();
  auto list = card(p).id("launcher-list");
  if (launchers_.empty()) list = std::move(list).child(empty_note(p, "还没有读到启动项。"));
  for (const auto& l : launchers_) list = std::move(list).child(launcher_row(p, l, enabled, cx));

  // One form serves both modes: `editing` changes the heading and the button labels, while the
  // fields and handlers stay the same.
  const bool editing = launcher_form_.editing.has_value();
  auto form =
      card(p)
          .id("launcher-form")
          .child(ui::div()
                     .flex_col()
                     .p(ui::rems(1))
                     .gap(ui::rems(0.75f))
                     .child(ui::div()
                                .text_size(ui::px(13))
                                .font_weight(500)
                                .child(ui::text(editing ? "编辑自定义启动项" : "添加自定义启动项")))
                     .child(field(p, "名称", ui::view(launcher_form_.title, window)))
                     .child(field(p, "命令", ui::view(launcher_form_.executable, window)))
                     .child(field(p, "参数", ui::view(launcher_form_.args, window)))
                     .child(ui::div()
                                .flex_row()
                                .justify_end()
                                .gap(ui::rems(0.5f))
                                .child(control(p, editing ? "取消编辑" : "清空", "reset-launcher",
                                               !pipeline_.busy, false,
                                               [self] {
                                                 // Clearing sends nothing to the service, and its
                                                 // button depends on `busy` alone, not on `enabled`.
                                                 self.update([](SettingsView& v, Cx& cx) {
                                                   v.reset_launcher(cx);
                                                 });
                                               }))
                                .child(control(p, editing ? "保存启动项" : "添加启动项",
                                               "add-launcher", enabled, false, [self] {
                                                 self.update([](SettingsView& v, Cx& cx) {
                                                   v.save_launcher(cx);
                                                 });
                                               }))));
  return ui::div()
      .flex_col()
      .gap(ui::rems(1))
      .child(std::move(list))
      .child(std::move(form))
      .child(snippets_block(p, window, cx));
}

}  // namespace tarv::app::settings
