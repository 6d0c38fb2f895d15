/*
 * Creates and empties the form behind the snippets block and makes the short texts its rows show.
 * The three inputs are app entities that start empty; clear resets their text in place and keeps
 * the entities. The free functions hold no state and work from their arguments alone.
 */
#include "settings/snippet_form.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "tarv/text/utf8.hpp"

namespace tarv::app::settings {

namespace {

ui::Entity<input::TextInput> make_input(ui::App& app, std::string placeholder, bool multiline,
                                        std::string id) {
  return app.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
    input::TextInput t("", std::move(placeholder), multiline, app);
    t.id = std::move(id);
    return t;
  });
}

}  // namespace

SnippetForm SnippetForm::create(ui::App& app) {
  return SnippetForm{std::nullopt,
                     std::nullopt,
                     snippets::Kind::Command,
                     make_input(app, "例如：开发服务器", false, "snippet-title"),
                     make_input(app, "例如：npm run dev", false, "snippet-command"),
                     make_input(app, "粘贴到终端的文字，不会自动回车", true, "snippet-text")};
}

void SnippetForm::clear() {
  editing.reset();
  for (auto* input : {&title, &command, &text})
    input->update([](input::TextInput& t, input::TextInput::Cx& cx) { t.set_text("", cx); });
}

std::string_view kind_label(snippets::Kind kind) {
  return kind == snippets::Kind::Command ? "命令" : "文字";
}

std::string preview(const snippets::Snippet& snippet) {
  std::string_view body = snippet.body;
  std::string_view first = body.substr(0, body.find('\n'));
  // Drops the '\r' of a CRLF break only when something follows the first line: "ls\r\npwd" shows
  // "ls".
  if (!first.empty() && first.back() == '\r' && first.size() < body.size()) first.remove_suffix(1);
  std::string_view trimmed = body;
  while (!trimmed.empty() && std::string_view(" \t\r\n\f\v").find(trimmed.back()) != trimmed.npos)
    trimmed.remove_suffix(1);
  // Looked for in the trimmed body, so "ls\n" gets no ellipsis but "ls\n\npwd" does.
  const bool more = trimmed.find('\n') != trimmed.npos;
  return fmt::format("{} · {}{}", kind_label(snippet.kind), first, more ? " …" : "");
}

std::string project_name(std::string_view path) {
  // filename() is empty for a path that ends in '/', so trailing slashes go first: "/srv/app/"
  // gives "app", while "/" falls back to the path itself.
  std::string_view folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const auto name = std::filesystem::path(folder).filename().string();
  return text::valid_utf8(name.empty() ? path : std::string_view(name));
}

}  // namespace tarv::app::settings
