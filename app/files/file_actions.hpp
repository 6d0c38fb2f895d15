#pragma once
// What the window does with project files beyond the files panel's own
// view: which files view serves the moment, a file picked with the
// system's picker (opened only in the files view of the context the picker
// was opened for), a path clicked in a terminal or named by a command
// opened in the panel (or shown in the file manager when it lies outside
// the session's folder), a path handed to the selected terminal, a file
// opened outside the window, where the right panel stands, and the files
// panel's own requests sent where they belong. It keeps no state: the window lends its
// selection and folder, its right panel, its live terminals, its client
// and its status line.

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "files/file_context.hpp"
#include "files/files_event.hpp"
#include "files/right_panel_view.hpp"
#include "panes/boards.hpp"
#include "shell/background_call.hpp"
#include "shell/reveal.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/client/settings_texts.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/ui/app.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::files {

// `path` below `folder` (whole components) as a relative path: empty for
// the folder itself, none when outside. Both are taken as given.
std::optional<std::filesystem::path> inside_folder(const std::filesystem::path& path,
                                                   const std::filesystem::path& folder);
// The canonical absolute form of `p`, or `p` as given when it has none.
std::filesystem::path canonical_or_given(const std::filesystem::path& p);

struct FileActions {
  template <class W>
  struct Host {
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    // The selected session, from the synced list or the record kept for it.
    std::function<const protocol::Session*(const W&)> selected;
    std::function<const std::optional<std::string>&(const W&)> selected_launch;
    // The current folder, and whether the window knows it as a place (a
    // project, a session's folder, one asked for on the command line).
    std::function<std::string(const W&)> folder;
    std::function<bool(const W&)> known_place;
    std::function<const panes::Boards&(const W&)> boards;
    std::function<const ui::Entity<RightPanelView>&(const W&)> right_panel;
    // The status line, a plain text; `plain` keeps its text, told as plain.
    std::function<void(W&, std::string)> say;
    std::function<void(W&)> plain;
    // Whether an action may start now; the window says why not.
    std::function<bool(W&, ui::Context<W>&)> action_ready;
    std::function<void(W&, ui::Context<W>&)> choose_project;
    // Selects the run and asks for its terminal to take the keyboard.
    std::function<void(W&, const std::string&, ui::Context<W>&)> select_run;
    // The pages over the panes close (the settings, the archived sessions).
    std::function<void(W&)> close_pages;
    // The right panel placed for the moment, the wide terminal ended.
    std::function<void(W&, ui::Context<W>&)> show_right_panel;
    // An empty wall gives way to the current project's board.
    std::function<void(W&, ui::Context<W>&)> leave_empty_wall;
    std::function<std::optional<ui::Entity<terminal::TerminalView>>(const W&, const std::string&)>
        live_view;
    std::function<std::shared_ptr<client::CoreClient>(const W&)> client;
    std::function<tasks::Tasks&(W&)> tasks;
    // The git worktrees: a worktree's changes compare with the ref it was
    // made from.
    std::function<const std::vector<protocol::Worktree>&(const W&)> worktrees;
    // The files panel's own requests the window answers: an entry's menu,
    // the menu of text selected in a document, a preference changed.
    std::function<void(W&, const std::string& root, const EntryMenu&, ui::Context<W>&)> entry_menu;
    std::function<void(W&, const std::string& root, const SelectionMenu&, ui::Context<W>&)>
        selection_menu;
    std::function<void(W&, const json::Value& patch, ui::Context<W>&)> preferences;
    // The wide-terminal mode ends.
    std::function<void(W&)> end_wide;
  };

  // The folder the files panel shows: the current one, while a session is
  // selected or it is a known place. It follows the folder, not the run
  // selected before it (a launch on its way to another project).
  template <class W>
  static std::optional<std::string> shown_folder(const Host<W>& host, const W& w) {
    if (host.selected(w) || host.known_place(w)) return text::valid_utf8(host.folder(w));
    return std::nullopt;
  }
  // Which files view serves the moment: of the current folder, the
  // selected session's own when it is in that folder.
  template <class W>
  static FileContext context(const Host<W>& host, const W& w);

  // The right panel told where the window is: the folder it shows, the
  // selected session's turn its review notes go to, the file context and
  // the ref a worktree is compared with.
  template <class W>
  static void place_panel(const Host<W>& host, const W& w);
  // A request of the files panel itself, answered where it belongs.
  template <class W>
  static void event(const std::string& root, const FilesEvent& e, const Host<W>& host, W& w,
                    ui::Context<W>& cx);

  // A file picked with the system's picker, opened in the files panel of
  // the context the picker was opened in.
  template <class W>
  static void add_file(const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  static void open_picked(const std::string& key, const std::optional<std::string>& slot,
                          const ui::Entity<FilesView>& view, const std::string& path,
                          const Host<W>& host, W& w, ui::Context<W>& cx);
  // A path clicked in the terminal of `launch`: opened (or, a folder,
  // revealed) in the files panel when inside the session's folder, else
  // shown in the file manager.
  template <class W>
  static void open_terminal_path(const std::string& launch, const std::string& path,
                                 std::optional<std::uint32_t> line, bool is_dir,
                                 const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  static void open_project_file(const std::string& path, std::optional<std::uint32_t> line,
                                const Host<W>& host, W& w, ui::Context<W>& cx);
  // The path typed into the selected run's terminal, never followed by Enter.
  template <class W>
  static void paste_path(const std::string& path, const Host<W>& host, W& w, ui::Context<W>& cx);
  // Shown in the file manager; a failure is said.
  template <class W>
  static void reveal(const std::string& path, const Host<W>& host, W& w) {
    if (auto shown = platform::reveal_in_file_manager(path); !shown)
      host.say(w, fmt::format("无法打开外部应用：{}", shown.error()));
  }
  // Opened by the service with the file's own program or the system's.
  template <class W>
  static void open_external(const std::string& cwd, const std::string& path, bool system_default,
                            const Host<W>& host, W& w, ui::Context<W>& cx);
};

template <class W>
FileContext FileActions::context(const Host<W>& host, const W& w) {
  const auto folder = text::valid_utf8(host.folder(w));
  std::optional<SelectedSession> selected;
  if (const auto* s = host.selected(w))
    selected = SelectedSession{s->session_id, s->cwd, s->details.workspace_id};
  const auto& boards = host.boards(w);
  return file_context(folder, boards.wall_open, boards.layouts.find(folder) != nullptr, selected);
}

template <class W>
void FileActions::place_panel(const Host<W>& host, const W& w) {
  const auto project = shown_folder(host, w);
  std::optional<changes::TurnRef> turn;
  if (const auto* s = host.selected(w)) turn = changes::TurnRef{s->launch_id, s->title};
  const auto here = context(host, w);
  std::optional<std::string> base;
  if (project)
    for (const auto& t : host.worktrees(w))
      if (t.path == *project && !t.missing && !t.base.empty()) base = t.base;
  host.right_panel(w).update([&](RightPanelView& r, auto& rcx) {
    r.set_place(project ? std::optional("workspace:" + *project) : std::nullopt, project, turn,
                project ? here.key : std::string(), rcx);
    r.set_base(std::move(base), rcx);
  });
}

template <class W>
void FileActions::event(const std::string& root, const FilesEvent& e, const Host<W>& host, W& w,
                        ui::Context<W>& cx) {
  if (const auto* menu = std::get_if<EntryMenu>(&e)) return host.entry_menu(w, root, *menu, cx);
  if (const auto* selected = std::get_if<SelectionMenu>(&e))
    return host.selection_menu(w, root, *selected, cx);
  if (std::holds_alternative<ToggleFullWidth>(e)) {
    // Widened, the files panel takes the panes' place: the wide terminal
    // mode, which gives the panes the panels' room, ends.
    if (host.right_panel(w).read().files_widened()) host.end_wide(w);
    cx.notify();
    return;
  }
  if (const auto* shown = std::get_if<RevealFile>(&e)) {
    reveal(shown->path, host, w);
    cx.notify();
    return;
  }
  if (const auto* change = std::get_if<PreferencesChanged>(&e))
    host.preferences(w, change->patch, cx);
}

template <class W>
void FileActions::add_file(const Host<W>& host, W& w, ui::Context<W>& cx) {
  if (!host.action_ready(w, cx)) return;
  const auto folder = host.folder(w);
  if (!host.known_place(w)) {
    host.say(w, "请先选择项目文件夹，再打开项目内文件。");
    host.choose_project(w, cx);
    return cx.notify();
  }
  if (host.boards(w).wall_open && !host.boards(w).wall) {
    host.say(w, "多项目分屏还没有会话，请先拖入会话再打开项目内文件。");
    return cx.notify();
  }
  const auto key = context(host, w).key;
  const auto& panel = host.right_panel(w);
  const auto slot = panel.read().slot();
  auto view = panel.update([&](RightPanelView& r, auto& rcx) { return r.current_files_view(rcx); });
  if (!view) return cx.notify();
  auto self = cx.weak_entity();
  const auto* h = &host;
  cx.app().dialogs().pick_paths(
      {.files = true,
       .directories = false,
       .multiple = false,
       .prompt = "在项目中打开文件",
       .start_directory = folder},
      [self, h, key, slot, view = *view](std::optional<std::vector<std::string>> paths) {
        if (!paths || paths->empty()) return;  // cancelled: nothing to say
        self.update([&](W& w, ui::Context<W>& cx) {
          open_picked(key, slot, view, paths->front(), *h, w, cx);
        });
      });
}

template <class W>
void FileActions::open_picked(const std::string& key, const std::optional<std::string>& slot,
                              const ui::Entity<FilesView>& view, const std::string& path,
                              const Host<W>& host, W& w, ui::Context<W>& cx) {
  host.plain(w);
  const auto& panel = host.right_panel(w);
  const auto kept = panel.read().files_view_at(key);
  if (!kept || !(*kept == view)) {
    host.say(w, "原项目的文件视图已经关闭，未打开文件；请返回该项目后重试。");
    return cx.notify();
  }
  if (!text::is_valid_utf8(path)) {
    host.say(w, "文件路径无法通过当前 UTF-8 协议传递，未打开文件。");
    return cx.notify();
  }
  auto target = *kept;
  target.update([&](FilesView& v, auto& vcx) {
    v.set_active(true, vcx);
    v.open_path(path, vcx);
  });
  if (context(host, w).key != key || panel.read().slot() != slot) {
    // The file went to the project the picker was opened for; the window
    // stays where the user has gone since.
    host.say(w, "文件已交给发起选择时的项目；当前会话选择保持不变。");
  } else {
    host.close_pages(w);
    panel.update([](RightPanelView& r, auto& rcx) { r.show(panes::RightPanel::Files, rcx); });
  }
  cx.notify();
}

template <class W>
void FileActions::open_terminal_path(const std::string& launch, const std::string& path,
                                     std::optional<std::uint32_t> line, bool is_dir,
                                     const Host<W>& host, W& w, ui::Context<W>& cx) {
  if (host.selected_launch(w) != launch) {
    host.select_run(w, launch, cx);
    cx.notify();
  }
  const protocol::Session* session = nullptr;
  for (const auto& s : host.sessions(w))
    if (s.launch_id == launch) session = &s;
  if (!session) return;
  const auto folder = canonical_or_given(session->cwd);
  const auto clicked = canonical_or_given(path);
  const auto rel = inside_folder(clicked, folder);
  if (!rel) {
    if (auto shown = platform::reveal_in_file_manager(clicked.string()); !shown)
      host.say(w, fmt::format("无法打开外部应用：{}", shown.error()));
    else
      host.say(w, fmt::format("{}不在当前项目内，已{}。", is_dir ? "这个文件夹" : "这个文件",
                              "在文件管理器中显示"));
    return cx.notify();
  }
  host.close_pages(w);
  host.show_right_panel(w, cx);
  const std::string relative = text::valid_utf8(rel->generic_string());
  host.right_panel(w).update(
      [&](RightPanelView& r, auto& rcx) { r.open_path(relative, line, is_dir, rcx); });
  cx.notify();
}

template <class W>
void FileActions::open_project_file(const std::string& path, std::optional<std::uint32_t> line,
                                    const Host<W>& host, W& w, ui::Context<W>& cx) {
  // An empty wall has no files panel of its own: the file opens in the
  // project's.
  if (host.boards(w).wall_open && !host.boards(w).wall) host.leave_empty_wall(w, cx);
  host.close_pages(w);
  host.show_right_panel(w, cx);
  host.right_panel(w).update(
      [&](RightPanelView& r, auto& rcx) { r.open_path(path, line, false, rcx); });
  cx.notify();
}

template <class W>
void FileActions::paste_path(const std::string& path, const Host<W>& host, W& w,
                             ui::Context<W>& cx) {
  const auto& launch = host.selected_launch(w);
  auto view = launch ? host.live_view(w, *launch) : std::nullopt;
  if (!view) {
    host.say(w, "请先打开一个正在运行的会话终端。");
    return cx.notify();
  }
  std::size_t pasted = 0;
  view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    pasted = v.files_dropped({path}, vcx);
  });
  if (pasted > 0) host.say(w, "已将路径粘贴到终端输入框（未自动回车）。");
  cx.notify();
}

template <class W>
void FileActions::open_external(const std::string& cwd, const std::string& path,
                                bool system_default, const Host<W>& host, W& w,
                                ui::Context<W>& cx) {
  auto client = host.client(w);
  if (!client) return;
  protocol::OpenExternal params{
      cwd, path, system_default ? std::optional<std::string>("system") : std::nullopt};
  const auto* h = &host;
  runtime::call_then(
      w, cx, host.tasks(w),
      [client, params = std::move(params)] {
        return client->template call<client::FilesOpenExternal>(params);
      },
      [h](W& w, auto& r, ui::Context<W>& cx) {
        if (!r || *r) return;
        if (auto refusal = api::refusal(r->error()))
          h->say(w, std::string(refusals::message(*refusal)));
        else
          h->say(w, fmt::format("无法打开外部应用：{}", r->error().render()));
        cx.notify();
      });
}

}  // namespace tarv::app::files
