#pragma once
// The form of the snippets block and the texts of its rows: which
// snippet is being edited, which project folder is managed, the kind being
// edited and its three fields (name, command, text; the two body fields
// are separate so switching the kind keeps what was typed in the other).

#include <optional>
#include <string>
#include <string_view>

#include "snippets/snippet_store.hpp"
#include "tarv/ui/app.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::settings {

struct SnippetForm {
  std::optional<std::string> editing;
  // The folder pinned by the window; none follows the current folder.
  std::optional<std::string> project;
  snippets::Kind kind = snippets::Kind::Command;
  ui::Entity<input::TextInput> title;
  ui::Entity<input::TextInput> command;
  ui::Entity<input::TextInput> text;

  static SnippetForm create(ui::App& app);
  // Leaves add or edit mode with empty fields; kind and project stay.
  void clear();
};

std::string_view kind_label(snippets::Kind kind);
// "命令 · first line …": the kind, the body's first line, and an ellipsis
// when the body has more lines.
std::string preview(const snippets::Snippet& snippet);
// The folder's last component, or the whole path when it has none.
std::string project_name(std::string_view path);

}  // namespace tarv::app::settings
