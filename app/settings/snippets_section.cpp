// The snippets block of the launchers section: the managed project's
// commands and texts, and the form that adds or edits one. Snippets are
// the desktop's own (its snippet store), so nothing here waits for the
// service or goes through the action pipeline.

#include <fmt/format.h>

#include "settings/layout.hpp"
#include "settings/option_controls.hpp"
#include "settings/settings_view.hpp"
#include "snippets/snippet_store.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/text/white_space.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

// A pinned folder wins, even over a later change of cwd_; without one the current folder is read
// at each call, so a draw and a later save may see different projects.
std::string SettingsView::managed_project() const { return snippet_form_.project.value_or(cwd_); }

// Turns the form into an editor for this snippet. Setting editing makes save_snippet reuse the id
// instead of asking for a new one, and any unsaved text in the form is replaced.
void SettingsView::edit_snippet(const snippets::Snippet& snippet, Cx& cx) {
  snippet_form_.kind = snippet.kind;
  snippet_form_.editing = snippet.id;
  const bool command = snippet.kind == snippets::Kind::Command;
  // All three fields are written, with the body in the one for its kind and the other set empty,
  // so text typed before this edit does not linger in the hidden field.
  const auto set = [](ui::Entity<input::TextInput>& input, const std::string& text) {
    input.update([&](input::TextInput& t, input::TextInput::Cx& icx) { t.set_text(text, icx); });
  };
  set(snippet_form_.title, snippet.title);
  set(snippet_form_.command, command ? snippet.body : std::string());
  set(snippet_form_.text, command ? std::string() : snippet.body);
  cx.notify();
}

void SettingsView::remove_snippet(const std::string& id, Cx& cx) {
  auto& store = snippets::store(cx.app());
  // Read before the removal, because the status text names the title and the entry is gone
  // afterwards. An unknown id gives an empty title.
  const auto found = store.find(id);
  const std::string title = found ? found->title : std::string();
  if (auto removed = store.remove(id); !removed) {
    pipeline_.status_text = removed.error();
  } else {
    // Ends the edit only if it was of this snippet; the form would otherwise hold an id the store
    // has dropped. When adding, editing is empty and equals no id, so a draft survives deleting a
    // row.
    if (snippet_form_.editing == id) snippet_form_.clear();
    pipeline_.status_text = fmt::format("已删除“{}”", title);
  }
  cx.notify();
}

// Builds a snippet from the form and stores it as new or as the edited one. If the store refuses,
// its error goes to the status text and the form keeps its fields and mode for another try.
void SettingsView::save_snippet(Cx& cx) {
  auto& store = snippets::store(cx.app());
  const bool adding = !snippet_form_.editing;
  snippets::Snippet s;
  s.kind = snippet_form_.kind;
  s.title = snippet_form_.title.read().text();
  // Only the body field of the current kind counts; text in the other is not saved and is lost
  // when clear runs after a success.
  s.body = (s.kind == snippets::Kind::Command ? snippet_form_.command : snippet_form_.text)
               .read()
               .text();
  s.id = adding ? api::request_id() : *snippet_form_.editing;
  // An edited snippet never moves to another project.
  const auto stored = adding ? std::nullopt : store.find(s.id);
  // With an edit opened in /a and /b managed at save time, the snippet stays in /a. If the edited
  // id is no longer stored, the managed project is used.
  s.project = stored ? stored->project : managed_project();
  if (auto saved = store.save(s); !saved) {
    pipeline_.status_text = saved.error();
  } else {
    pipeline_.status_text = fmt::format("{}{}“{}”", adding ? "已添加" : "已保存",
                                        kind_label(s.kind), text::trim_white_space(s.title));
    snippet_form_.clear();
  }
  cx.notify();
}

// Reads the managed project once, so the list, the count in the caption and the save check agree
// within one draw.
ui::Element SettingsView::snippets_block(const theme::Palette& p, ui::Window& window, Cx& cx) {
  auto self = cx.weak_entity();
  const auto project = managed_project();
  const auto list = snippets::store(cx.app()).for_project(project);
  auto rows = card(p);
  if (list.empty())
    rows = std::move(rows).child(empty_note(
        p, "这个项目还没有常用命令或文字。命令会在新的终端里运行，文字粘贴到当前终端。"));
  for (const auto& s : list) {
    // Handlers run after this function has returned and list is gone, so they copy what they need:
    // the whole snippet as drawn for editing, just the id for removal.
    auto buttons =
        ui::div()
            .flex_row()
            .gap(ui::px(6))
            .flex_shrink_0()
            .child(control(p, "编辑", "snippet-edit-" + s.id, true, false,
                           [self, s] {
                             self.update([&](SettingsView& v, Cx& cx) { v.edit_snippet(s, cx); });
                           }))
            .child(control(p, "删除", "snippet-remove-" + s.id, true, false, [self, id = s.id] {
              self.update([&](SettingsView& v, Cx& cx) { v.remove_snippet(id, cx); });
            }));
    rows = std::move(rows).child(row_with(p, s.title, preview(s), std::move(buttons)));
  }

  const bool editing = snippet_form_.editing.has_value();
  auto kinds = ui::div().flex_row().gap(ui::px(6));
  for (auto kind : {snippets::Kind::Command, snippets::Kind::Text}) {
    const auto label = kind_label(kind);
    // The kind of a saved snippet cannot change.
    const bool active = !editing || kind == snippet_form_.kind;
    kinds =
        std::move(kinds).child(control(p, std::string(label), fmt::format("snippet-kind-{}", label),
                                       active, kind == snippet_form_.kind, [self, kind] {
                                         self.update([&](SettingsView& v, Cx& cx) {
                                           v.snippet_form_.kind = kind;
                                           cx.notify();
                                         });
                                       }));
  }
  const auto hint = [&p](std::string text) {
    return ui::div()
        .text_size(ui::px(12))
        .text_color(ui::rgb(p.text_muted))
        .child(ui::text(std::move(text)));
  };
  auto form =
      ui::div()
          .flex_col()
          .gap(ui::rems(0.75f))
          .p(ui::rems(1))
          .child(ui::div()
                     .text_size(ui::px(13))
                     .font_weight(500)
                     .child(ui::text(editing ? "编辑常用命令或文字" : "添加常用命令或文字")))
          .child(field(p, "类型", std::move(kinds)))
          .child(field(p, "名称", ui::view(snippet_form_.title, window)));
  if (snippet_form_.kind == snippets::Kind::Command) {
    form = std::move(form)
               .child(field(p, "命令", ui::view(snippet_form_.command, window)))
               .child(hint("在这个项目里打开一个新终端，用你的 Shell 运行这一行。"));
  } else {
    form = std::move(form)
               .child(ui::div()
                          .text_size(ui::px(12))
                          .text_color(ui::rgb(p.text_secondary))
                          .child(ui::text("文字")))
               .child(ui::div()
                          .h(ui::px(96))
                          .border(1)
                          .border_color(ui::rgba(p.border))
                          .rounded(6)
                          .p(ui::px(6))
                          .child(ui::view(snippet_form_.text, window)))
               .child(hint("粘贴到当前终端，不会按回车；多行文字只在程序开启粘贴保护时粘贴。"));
  }
  // An empty project is the one thing checked here; a blank title or body still reaches
  // store.save, whose error, if any, save_snippet shows.
  const bool can_save = !project.empty();
  auto save = ui::primary_button(p, "", editing ? "保存" : "添加", "snippet-save")
                  .on_click([self, can_save](const ui::ClickEvent&, ui::Window&) {
                    // The dimmed button still has its click handler, so the check has to be made
                    // here and not only in the look.
                    if (!can_save) return;
                    self.update([](SettingsView& v, Cx& cx) { v.save_snippet(cx); });
                  });
  if (!can_save)
    save = std::move(save).opacity(0.45f).aria_label(
        accessible_label(editing ? "保存" : "添加", false));
  form = std::move(form).child(
      ui::div()
          .flex_row()
          .justify_end()
          .gap(ui::px(8))
          .child(control(p, editing ? "取消编辑" : "清空", "snippet-reset", true, false,
                         [self] {
                           self.update([](SettingsView& v, Cx& cx) {
                             // clear leaves the view itself alone, so notify is needed to redraw
                             // the heading and button labels of add mode.
                             v.snippet_form_.clear();
                             cx.notify();
                           });
                         }))
          .child(std::move(save)));

  return ui::div()
      .flex_col()
      .gap(ui::px(6))
      .child(ui::caption(p, "常用命令和文字"))
      .child(hint(
          fmt::format("{} · {}/{}", project_name(project), list.size(), snippets::max_per_project)))
      .child(std::move(rows))
      .child(card(p).child(std::move(form)));
}

}  // namespace tarv::app::settings
