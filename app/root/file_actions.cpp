// What the window does for the files panel and the file commands: which
// files view serves the moment, the context menu of a tree entry, the
// panel's preference changes, opening a project file in the panel (by
// path or picked) or outside the window, handing a path to the selected
// terminal, and handing a document's selected text to an agent.
#include <fmt/format.h>

#include "commands/file_menu.hpp"
#include "navigation/selection.hpp"
#include "operations/handoff.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "shell/background_call.hpp"
#include "shell/reveal.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::app {

void Desktop::files_event(const std::string& root, const files::FilesEvent& e, ui::Window&,
                          ui::Context<Desktop>& cx) {
  if (const auto* menu = std::get_if<files::EntryMenu>(&e)) {
    const auto* s = selected_session();
    const bool running = s && s->phase == domain::LaunchPhase::Running;
    open_menu({menu->x, menu->y}, commands::file_menu(root, menu->path, menu->is_dir, running), cx);
    return;
  }
  if (const auto* selected = std::get_if<files::SelectionMenu>(&e)) {
    // Text selected in a document goes out with its file and lines, so the
    // agent knows where it comes from.
    open_hand_off_menu(root, std::nullopt, selected->text,
                       operations::file_material(selected->path, selected->first_line,
                                                 selected->last_line, selected->text),
                       {selected->x, selected->y}, cx);
    return;
  }
  if (std::holds_alternative<files::ToggleFullWidth>(e)) {
    // Widened, the files panel takes the panes' place: the wide terminal
    // mode, which gives the panes the panels' room, ends.
    if (right_panel_.read().files_widened()) terminal_wide_ = false;
    cx.notify();
    return;
  }
  if (const auto* change = std::get_if<files::PreferencesChanged>(&e)) {
    // The same queue as every preference the window changes: one write at
    // a time, the newest value of each key, a failure said.
    queue_preferences(change->patch, cx);
  }
}

// The current folder, also when the selected session lives elsewhere (a
// launch on its way to another project): the panel follows the folder,
// not the run that was selected before it.
std::optional<std::string> Desktop::files_folder() const {
  if (selected_session() || known_place()) return text::valid_utf8(options_.cwd.string());
  return std::nullopt;
}

files::FileContext Desktop::current_file_context() const {
  const auto folder = text::valid_utf8(options_.cwd.string());
  std::optional<files::SelectedSession> selected;
  if (const auto* s = selected_session())
    selected = files::SelectedSession{s->session_id, s->cwd, s->details.workspace_id};
  const bool board = panes_.boards.layouts.find(folder) != nullptr;
  return files::file_context(folder, panes_.boards.wall_open, board, selected);
}

void Desktop::add_file(ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  const auto folder = options_.cwd.string();
  if (!known_place()) {
    status_ = "请先选择项目文件夹，再打开项目内文件。";
    status_tone_.reset();
    choose_project(cx);
    return cx.notify();
  }
  if (panes_.boards.wall_open && !panes_.boards.wall) {
    status_ = "多项目分屏还没有会话，请先拖入会话再打开项目内文件。";
    status_tone_.reset();
    return cx.notify();
  }
  const auto key = current_file_context().key;
  const auto slot = right_panel_.read().slot();
  auto view = right_panel_.update(
      [&](files::RightPanelView& r, auto& rcx) { return r.current_files_view(rcx); });
  if (!view) return cx.notify();
  auto self = cx.weak_entity();
  app_.dialogs().pick_paths(
      {.files = true,
       .directories = false,
       .multiple = false,
       .prompt = "在项目中打开文件",
       .start_directory = folder},
      [self, key, slot, view = *view](std::optional<std::vector<std::string>> paths) {
        if (!paths || paths->empty()) return;  // cancelled: nothing to say
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.open_picked_file(key, slot, view, paths->front(), cx);
        });
      });
}

void Desktop::open_picked_file(const std::string& key, const std::optional<std::string>& slot,
                               const ui::Entity<files::FilesView>& view, const std::string& path,
                               ui::Context<Desktop>& cx) {
  status_tone_.reset();
  const auto kept = right_panel_.read().files_view_at(key);
  if (!kept || !(*kept == view)) {
    status_ = "原项目的文件视图已经关闭，未打开文件；请返回该项目后重试。";
    return cx.notify();
  }
  if (!text::is_valid_utf8(path)) {
    status_ = "文件路径无法通过当前 UTF-8 协议传递，未打开文件。";
    return cx.notify();
  }
  auto target = *kept;
  target.update([&](files::FilesView& v, auto& vcx) {
    v.set_active(true, vcx);
    v.open_path(path, vcx);
  });
  if (current_file_context().key != key || right_panel_.read().slot() != slot) {
    // The file went to the project the picker was opened for; the window
    // stays where the user has gone since.
    status_ = "文件已交给发起选择时的项目；当前会话选择保持不变。";
  } else {
    settings_scene_.close();
    archived_open_ = false;
    right_panel_.update(
        [](files::RightPanelView& r, auto& rcx) { r.show(panes::RightPanel::Files, rcx); });
  }
  cx.notify();
}

namespace {

// The canonical absolute form of `p`, or `p` as given when it has none.
std::filesystem::path canonical_or_given(const std::filesystem::path& p) {
  std::error_code ec;
  auto c = std::filesystem::canonical(p, ec);
  return ec ? p : c;
}

// `path` below `folder` (whole components), as a relative path; the folder
// itself gives an empty one; none when outside.
std::optional<std::filesystem::path> inside(const std::filesystem::path& path,
                                            const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return std::nullopt;
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

}  // namespace

void Desktop::open_terminal_path(const std::string& launch, const std::string& path,
                                 std::optional<std::uint32_t> line, bool is_dir,
                                 ui::Context<Desktop>& cx) {
  if (selection_.launch() != launch) {
    select_launch(launch, cx);
    focus_terminal_ = true;
    cx.notify();
  }
  const auto* session = selection::find_launch(connection_.data().sessions, launch);
  if (!session) return;
  const auto folder = canonical_or_given(session->cwd);
  const auto clicked = canonical_or_given(path);
  const auto rel = inside(clicked, folder);
  if (!rel) {
    if (auto shown = platform::reveal_in_file_manager(clicked.string()); !shown)
      status_ = fmt::format("无法打开外部应用：{}", shown.error());
    else
      status_ = fmt::format("{}不在当前项目内，已{}。", is_dir ? "这个文件夹" : "这个文件",
                            "在文件管理器中显示");
    status_tone_.reset();
    return cx.notify();
  }
  settings_scene_.close();
  archived_open_ = false;
  place_right_panel(cx);
  terminal_wide_ = false;
  const std::string relative = text::valid_utf8(rel->generic_string());
  right_panel_.update(
      [&](files::RightPanelView& r, auto& rcx) { r.open_path(relative, line, is_dir, rcx); });
  cx.notify();
}

void Desktop::open_project_file(const std::string& path, std::optional<std::uint32_t> line,
                                ui::Context<Desktop>& cx) {
  // An empty wall has no files panel of its own: the file opens in the
  // project's.
  if (panes_.boards.wall_open && !panes_.boards.wall) {
    DesktopPanes w(*this, cx);
    panes_.go_to_project(w);
  }
  settings_scene_.close();
  archived_open_ = false;
  terminal_wide_ = false;
  place_right_panel(cx);
  right_panel_.update(
      [&](files::RightPanelView& r, auto& rcx) { r.open_path(path, line, false, rcx); });
  cx.notify();
}

void Desktop::paste_path_to_terminal(const std::string& path, ui::Context<Desktop>& cx) {
  auto view = selection_.launch() ? live_.view(*selection_.launch()) : std::nullopt;
  if (!view) {
    status_ = "请先打开一个正在运行的会话终端。";
    status_tone_.reset();
    return cx.notify();
  }
  std::size_t pasted = 0;
  view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    pasted = v.files_dropped({path}, vcx);
  });
  if (pasted > 0) {
    status_ = "已将路径粘贴到终端输入框（未自动回车）。";
    status_tone_.reset();
  }
  cx.notify();
}

void Desktop::open_external_file(const std::string& cwd, const std::string& path,
                                 bool system_default, ui::Context<Desktop>& cx) {
  if (!connection_.client()) return;
  protocol::OpenExternal params{
      cwd, path, system_default ? std::optional<std::string>("system") : std::nullopt};
  runtime::call_then(
      *this, cx, tasks_,
      [client = connection_.client(), params = std::move(params)] {
        return client->call<client::FilesOpenExternal>(params);
      },
      [](Desktop& d, auto& r, ui::Context<Desktop>& cx) {
        if (!r || *r) return;
        if (auto refusal = api::refusal(r->error()))
          d.status_ = std::string(refusals::message(*refusal));
        else
          d.status_ = fmt::format("无法打开外部应用：{}", r->error().render());
        d.status_tone_.reset();
        cx.notify();
      });
}

}  // namespace tarv::app
