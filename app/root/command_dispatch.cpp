// The one entry point of window commands and the routing of every key
// action to it: keys, menus, palette rows and buttons all end here.

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "commands/key_actions.hpp"
#include "commands/organize_menu.hpp"
#include "commands/worktree_menu.hpp"
#include "handoff/hand_off.hpp"
#include "keymap/key_map.hpp"
#include "keymap/shortcuts.hpp"
#include "navigation/selection.hpp"
#include "panes/pane_commands.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "settings/sections.hpp"
#include "shell/readiness.hpp"
#include "sidebar/navigation.hpp"
#include "sidebar/sidebar_model.hpp"
#include "terminal/url_open.hpp"

namespace tarv::app {

// Turns key presses, menu choices and button clicks into changes of the window. with_key_actions
// binds each named action to its effect; an effect is either a command for run_command, a direct
// operation for run_key_action, or a jump to a numbered session row. run_command first settles the
// palette and the settings scene, then offers the command to the panes, and only then picks a
// branch by the command's type. Branches pass the work to the member that owns it and share the
// palette's one-time folder, the refusal text and the final repaint.
void Desktop::run_command(commands::Command command, ui::Context<Desktop>& cx) {
  // The palette's folder serves the one command chosen from it at most.
  auto folder = std::exchange(palette_.target_folder, std::nullopt);
  // The service's own operations leave the settings scene where it is: its
  // permissions section shows how they went.
  // The font size and full screen change the window around it.
  const bool service_operation = std::holds_alternative<commands::RestartCore>(command) ||
                                 std::holds_alternative<commands::QuitAll>(command) ||
                                 std::holds_alternative<commands::Reconnect>(command) ||
                                 std::holds_alternative<commands::ZoomFont>(command) ||
                                 std::holds_alternative<commands::ToggleFullScreen>(command);
  // The panel keys see for themselves whether a page covers the panel.
  const bool panel_key = std::holds_alternative<commands::ToggleFiles>(command) ||
                         std::holds_alternative<commands::ToggleChanges>(command);
  // This happens before the panes or any branch see the command, so pane commands close the scene
  // as well. A command that shows a settings section finds it closed and opens it anew.
  if (!service_operation && !panel_key) settings_scene_.close();
  // The flag has to be read before the next line clears it: only a command that found the palette
  // open sends the keys back to the terminal.
  if (palette_.open) focus_terminal_ = true;
  // Cleared ahead of the branches, because QuickAccess, FindFile and others open the palette
  // again, and clearing it later would shut what they had just opened.
  palette_.open = false;
  // The panes get the first chance. When they report the command as handled, no branch below runs,
  // so a branch added here for a command the panes already take would never be reached. The
  // palette's folder has been used up by then in either case.
  if (DesktopPanes w(*this, cx); panes::run_command(panes_, w, command)) return cx.notify();
  // A project command names the project by its folder.
  const auto project_id = [&](const std::string& path) -> std::optional<std::string> {
    // The path must match exactly, and the first match wins. The list is the last synced one, so a
    // project that has since gone from it gives nullopt, which the callers turn into a refusal.
    const auto& projects = connection_.data().workspaces;
    auto it = std::ranges::find(projects, path, &protocol::Workspace::path);
    if (it == projects.end()) return std::nullopt;
    return it->id;
  };
  const auto narrow_files = [&] {
    right_panel_.update([](files::RightPanelView& r, auto& rcx) { r.narrow_files(rcx); });
  };
  // A refusal is said in the status line (repainted below).
  const auto refuse = [&](std::string text) { status_ = std::move(text); };
  // The chain has no final else: a command type that neither the panes nor a branch handles still
  // compiles and does nothing here except cause the repaint at the end. A new command therefore
  // needs its branch added by hand.
  std::visit(
      [&](auto&& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, commands::SelectSession>) {
          // The session shows in the panes: a widened files page over them
          // goes back to its column, and a pane of the split shown flashes.
          narrow_files();
          // The flash is asked for before the selection moves, so it is decided on the split as
          // the user sees it now.
          DesktopPanes pw(*this, cx);
          panes_.flash_in_split(pw, c.launch);
          selecting(cx).launch(c.launch);
          // Moving to a session hands its terminal the keys: what is typed
          // next (an answer to a waiting prompt) reaches it.
          if (selection_.launch() == c.launch) focus_terminal_ = true;
          // Unlike the focus change above, this does not depend on the selection having landed on
          // the launch.
          marks_.read_by_interaction(*this, c.launch, cx);
        } else if constexpr (std::is_same_v<C, commands::SelectProject>) {
          narrow_files();
          selecting(cx).workspace(c.project);
          column_.show_project_row(*this, c.project);
        } else if constexpr (std::is_same_v<C, commands::StartSession>) {
          // The mutation is given no folder, so the working directory has to be set before it
          // starts. The change outlasts this command: later starts without a palette folder use
          // the same directory. With no folder waiting, options_.cwd stays as it was.
          if (folder) options_.cwd = *folder;
          mutations_.open(mutation_host(), *this,
                          {options_.command, options_.args, c.launcher, std::nullopt, std::nullopt,
                           std::nullopt},
                          cx);
        } else if constexpr (std::is_same_v<C, commands::NewSession>) {
          // With a known place the agent picker opens straight away. Otherwise the folder chooser
          // opens instead, and this command does not start a session itself.
          if (file_host().known_place(*this)) {
            palette(cx).open(palette::PaletteMode::Agents, std::nullopt);
          } else {
            project_add_.forget_waiting();
            // Tells the user to choose a project folder first and to start the new session after
            // that.
            status_ = "请先选择项目文件夹；选择后再新建会话。";
            project_add_.choose(*this, project_add_host(), cx);
          }
        } else if constexpr (std::is_same_v<C, commands::QuickAccess>) {
          palette(cx).open(palette::PaletteMode::General, std::nullopt);
        } else if constexpr (std::is_same_v<C, commands::AddFile>) {
          files::FileActions::add_file(file_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::FindFile>) {
          palette(cx).open(palette::PaletteMode::FileName, std::nullopt);
        } else if constexpr (std::is_same_v<C, commands::SearchText>) {
          palette(cx).open(palette::PaletteMode::FileText, std::nullopt);
        } else if constexpr (std::is_same_v<C, commands::StartWorktree>) {
          worktrees_.start(*this, c.project, cx);
        } else if constexpr (std::is_same_v<C, commands::ForeignWorktrees>) {
          worktrees_.foreign(*this, c.project, cx);
        } else if constexpr (std::is_same_v<C, commands::CleanWorktrees>) {
          worktrees_.clean(*this, c.project, cx);
        } else if constexpr (std::is_same_v<C, commands::RevealSelected>) {
          column_.reveal_selected(*this, cx);
        } else if constexpr (std::is_same_v<C, commands::ShowIntegrations>) {
          settings::SettingsRouting::show_integrations(settings_host(), *this, c.focus_uninstalled,
                                                       cx);
        } else if constexpr (std::is_same_v<C, commands::ShowPermissions>) {
          settings::SettingsRouting::open(settings_host(), *this,
                                          settings::section_index("permissions"), cx);
        } else if constexpr (std::is_same_v<C, commands::ShowLaunchers>) {
          // The saved commands and texts live with the launchers; the scene
          // opens on the folder the window is in, the one they were listed for.
          settings::SettingsRouting::open(settings_host(), *this,
                                          settings::section_index("launchers"), cx);
        } else if constexpr (std::is_same_v<C, commands::ManageSnippets>) {
          settings::SettingsRouting::manage_snippets(settings_host(), *this, c.folder, cx);
        } else if constexpr (std::is_same_v<C, commands::NewSessionIn>) {
          palette(cx).open(palette::PaletteMode::Agents, c.folder);
        } else if constexpr (std::is_same_v<C, commands::RenameProject>) {
          // The name the sidebar shows now; a folder it does not list
          // starts from an empty name.
          std::string title;
          // The loop runs to the end, so if two groups shared a folder the later name would be
          // used.
          for (const auto& g : sidebar::groups(column_.inputs(*this)))
            if (g.folder == c.project) title = g.name;
          rename_.start_project(c.project, title, rename_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::MoveProject>) {
          // The operation works on the project's id while the command carries its folder, hence
          // the lookup. A folder missing from the synced list ends in the status line instead of a
          // request.
          if (auto id = project_id(c.project))
            operations::ProjectChanges::move(*id, static_cast<int>(c.offset),
                                             project_changes_host(), *this, cx);
          else
            refuse(std::string(operations::projects_changed_text));
        } else if constexpr (std::is_same_v<C, commands::RemoveProject>) {
          if (auto id = project_id(c.project))
            operations::ProjectChanges::remove(*id, project_changes_host(), *this, cx);
          else
            refuse(std::string(operations::projects_changed_text));
        } else if constexpr (std::is_same_v<C, commands::LeaveFolder>) {
          selecting(cx).leave_folder(c.path);
        } else if constexpr (std::is_same_v<C, commands::StopSession>) {
          // stop is not told which launch to act on, so the selection has to move first.
          // Restarting and renaming below rely on the same order.
          selecting(cx).launch(c.launch);
          session_actions_.stop(*this, session_actions_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::RestartSession>) {
          selecting(cx).launch(c.launch);
          session_actions_.restart_agent(*this, session_actions_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::RenameSession>) {
          selecting(cx).launch(c.launch);
          rename_.start(rename_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::AddWorkspace>) {
          project_add_.forget_waiting();
          project_add_.choose(*this, project_add_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::ToggleGroup>) {
          column_.toggle_group(*this, c.group);
        } else if constexpr (std::is_same_v<C, commands::ToggleMoreRows>) {
          column_.toggle_more_rows(*this, c.group, cx);
        } else if constexpr (std::is_same_v<C, commands::LoadMoreFolder>) {
          marks_.load_more(*this, c.folder, cx);
        } else if constexpr (std::is_same_v<C, commands::RefreshSessions>) {
          connection_.sync_over();
          sync::ConnectionFlow::refresh(connection_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::Reconnect>) {
          sync::ConnectionFlow::connect(connection_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::RestartCore>) {
          restart_core(cx);
        } else if constexpr (std::is_same_v<C, commands::QuitAll>) {
          quit_all(cx);
        } else if constexpr (std::is_same_v<C, commands::InsertImages>) {
          terminal::PickedFiles::pick(c.launch, picked_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::ToggleSidebarLayout>) {
          column_.toggle_layout(*this, cx);
        } else if constexpr (std::is_same_v<C, commands::ResetSidebarSizes>) {
          column_.reset_sizes(*this, cx);
        } else if constexpr (std::is_same_v<C, commands::SetSidebarLayout>) {
          column_.set_layout_mode(*this, c.mode, app_);
        } else if constexpr (std::is_same_v<C, commands::CopyProjectPath>) {
          app_.write_to_clipboard(c.path);
          // Only the wording depends on this: a path equal to a synced worktree's gets the
          // worktree text, any other path the project text. The clipboard has already been
          // written.
          const bool worktree = std::ranges::any_of(
              connection_.data().worktrees, [&](const auto& w) { return w.path == c.path; });
          set_notice(status::NoticeTone::Success,
                     std::string(commands::copied_path_text(worktree)));
        } else if constexpr (std::is_same_v<C, commands::ArchiveSession>) {
          selecting(cx).launch(c.launch);
          // archive acts on whatever session is selected. Without this comparison, a launch that
          // could not be selected would lead to archiving the session that was selected before.
          if (selection_.launch() == c.launch)
            session_actions_.archive(selected_session(), *this, session_actions_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::RestoreSession>) {
          selecting(cx).launch(c.launch);
          // Restoring needs the session's id, not the launch's, so the record is fetched after the
          // selection moves. A missing record or one of another launch restores nothing.
          if (const auto* s = selected_session(); s && s->launch_id == c.launch)
            session_actions_.restore(s->session_id, *this, session_actions_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::SendMaterial>) {
          handoff::HandOff::send(c.launch, c.material, {}, handoff_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::ArchiveMany>) {
          batches_.archive_many(c.launches, *this, batches_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::StashMany>) {
          marks_.stash_many(*this, c.launches, cx);
        } else if constexpr (std::is_same_v<C, commands::ClearPicks>) {
          batches_.clear_picks(cx);
        } else if constexpr (std::is_same_v<C, commands::PasteIntoTerminal>) {
          terminal::TerminalCommands::paste(c.launch, terminal_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::FindInTerminal>) {
          terminal::TerminalCommands::find(c.launch, terminal_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::OpenActivity>) {
          activity_.open(*this, cx);
        } else if constexpr (std::is_same_v<C, commands::MarkRead>) {
          // One launch or many take the same road, and an empty list changes no marks.
          for (const auto& launch : c.launches) activity_.mark_read(*this, launch, cx);
        } else if constexpr (std::is_same_v<C, commands::RemoveWorktree>) {
          worktrees_.remove(*this, c.path, cx);
        } else if constexpr (std::is_same_v<C, commands::AdoptWorktree>) {
          worktrees_.adopt(*this, c.project, c.path, cx);
        } else if constexpr (std::is_same_v<C, commands::OpenTerminalPath>) {
          files::FileActions::open_terminal_path(c.launch, c.path, c.line, c.is_dir, file_host(),
                                                 *this, cx);
        } else if constexpr (std::is_same_v<C, commands::TypeInShell>) {
          operations::InstallTerminal::type_in(c.title, c.text, install_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::StartAgent>) {
          // Follows the same rule as StartSession: the palette's folder becomes the working
          // directory before the mutation reads the options.
          if (folder) options_.cwd = *folder;
          mutations_.open(mutation_host(), *this,
                          {options_.command, options_.args, c.launcher, std::nullopt, std::nullopt,
                           std::nullopt},
                          cx);
        } else if constexpr (std::is_same_v<C, commands::RecheckReadiness>) {
          // Without a client there is nothing to ask, and the command passes silently.
          if (connection_.client()) readiness::run_check(connection_.client(), true, app_);
        } else if constexpr (std::is_same_v<C, commands::BrowseProject>) {
          column_.browse_project(*this, c.path, cx);
        } else if constexpr (std::is_same_v<C, commands::ToggleFoldedRows>) {
          column_.toggle_folded_rows(*this, c.group);
        } else if constexpr (std::is_same_v<C, commands::WallOpenActive>) {
          DesktopPanes w(*this, cx);
          panes_.wall_open_active(w, c.launches);
        } else if constexpr (std::is_same_v<C, commands::ToggleFullScreen>) {
          if (auto* w = shown_window()) w->toggle_fullscreen();
        } else if constexpr (std::is_same_v<C, commands::CloseWindow>) {
          // The guard is asked only when a window exists, and its refusal leaves the window open.
          // The order matters, since remove asks no further question in this branch.
          if (auto* w = shown_window(); w && should_close(*w, cx)) w->remove();
        } else if constexpr (std::is_same_v<C, commands::ToggleArchived>) {
          archived_sessions_.toggle(*this, archived_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::ArchiveEnded>) {
          batches_.archive_ended(c.folder, *this, batches_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::Acknowledge>) {
          // acknowledge receives no launch either, so it runs only once the selection is confirmed
          // to be the one named.
          selecting(cx).launch(c.launch);
          if (selection_.launch() == c.launch)
            session_actions_.acknowledge(*this, session_actions_host(), cx);
        } else if constexpr (std::is_same_v<C, commands::Organize>) {
          marks_.organize(*this, c.launch, commands::organize_action(c), cx);
        } else if constexpr (std::is_same_v<C, commands::RemindMenu>) {
          marks_.remind_menu(*this, c.launch, cx);
        } else if constexpr (std::is_same_v<C, commands::RunSnippet>) {
          snippets::SnippetActions::run(c.id, snippet_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::PasteSnippet>) {
          snippets::SnippetActions::paste(c.id, snippet_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::ToggleFiles>) {
          files::WideTerminal::toggle_panel(panes::RightPanel::Files, wide_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::ToggleChanges>) {
          files::WideTerminal::toggle_panel(panes::RightPanel::Changes, wide_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::ToggleTerminalWide>) {
          files::WideTerminal::toggle(wide_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::OpenUrl>) {
          // A failure after the user agreed comes back to the status line.
          auto self = cx.weak_entity();
          // Runs after run_command may have returned, so it holds a weak handle to the window and
          // asks for its own repaint. The notify at the end of run_command cannot cover it.
          const auto later = [self](std::string text) {
            self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
              d.status_ = std::move(text);
              cx.notify();
            });
          };
          // A refusal known at once comes back as the return value and is shown by the repaint
          // below. A failure found later arrives through the callback instead, so the two paths do
          // not overlap.
          if (auto refused = terminal::links::open_url(c.url, app_.dialogs(), later))
            refuse(std::move(*refused));
        } else if constexpr (std::is_same_v<C, commands::ToggleActivity>) {
          activity_.toggle(*this, cx);
        } else if constexpr (std::is_same_v<C, commands::ToggleSidebar>) {
          column_.toggle(*this, cx);
        } else if constexpr (std::is_same_v<C, commands::OpenSettings>) {
          settings::SettingsRouting::open(settings_host(), *this, std::nullopt, cx);
        } else if constexpr (std::is_same_v<C, commands::ShowShortcuts>) {
          settings::SettingsRouting::open(settings_host(), *this,
                                          settings::section_index("shortcuts"), cx);
        } else if constexpr (std::is_same_v<C, commands::ZoomFont>) {
          // Mode 0 means reset and any other value means step. The larger key sends {1, 1}, a step
          // of +1 that takes size 13 to 14 under the zoom rule; the reset key sends {0, 0}, which
          // takes 20 back to 13.
          settings::SettingsRouting::zoom(
              settings_host(), *this,
              c.mode == 0 ? preferences::FontZoom::Reset : preferences::FontZoom::Step,
              static_cast<float>(c.step), cx);
        } else if constexpr (std::is_same_v<C, commands::OpenProjectFile>) {
          files::FileActions::open_project_file(c.path, c.line, file_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::CopyText>) {
          app_.write_to_clipboard(c.text);
        } else if constexpr (std::is_same_v<C, commands::PastePath>) {
          files::FileActions::paste_path(c.path, file_host(), *this, cx);
        } else if constexpr (std::is_same_v<C, commands::OpenExternalFile>) {
          files::FileActions::open_external(c.cwd, c.path, c.system_default, file_host(), *this,
                                            cx);
        } else if constexpr (std::is_same_v<C, commands::RevealInFinder>) {
          files::FileActions::reveal(c.path, file_host(), *this);
        }
      },
      command);
  // One repaint serves all branches, including those that only wrote status_ through refuse.
  cx.notify();
}

// The sidebar's layout mode: kept in the view state and marked in the menu.
void Desktop::run_key_action(commands::Direct direct, ui::Window& window,
                             ui::Context<Desktop>& cx) {
  using commands::Direct;
  switch (direct) {
    case Direct::PaletteGeneral:
      // Pressing the key again closes the palette only if it already shows the general mode. If it
      // is open on file names, run_command closes it and QuickAccess opens it in general mode, so
      // one press switches over.
      if (palette_.open && palette_.mode == palette::PaletteMode::General)
        palette(cx).dismiss();
      else
        run_command(commands::QuickAccess{}, cx);
      return;
    // The two file modes toggle on the palette directly and do not pass through run_command, so
    // its preparation, such as closing the settings scene, is not applied here.
    case Direct::PaletteFileName: return palette(cx).toggle(palette::PaletteMode::FileName);
    case Direct::PaletteFileText: return palette(cx).toggle(palette::PaletteMode::FileText);
    case Direct::CloseFocused: {
      // The close key closes the focused pane of a split; without one it
      // closes the window (through its close guard).
      DesktopPanes pw(*this, cx);
      // close_action reports whether it dealt with the key. Only a false result reaches the
      // window, so a split loses one pane per press before the window itself is asked to close.
      if (!panes_.close_action(pw)) run_command(commands::CloseWindow{}, cx);
      return;
    }
    // The key has no click position, so the menu is placed from the window's size.
    case Direct::SessionMenu: return menus(cx).open_selected_session(window.size());
    case Direct::SettingsToggle:
      return settings::SettingsRouting::toggle(settings_host(), *this, cx);
    // The first number picks stepping over resetting and the second is the signed step, so the
    // smaller key below differs only in its sign.
    case Direct::FontLarger: return run_command(commands::ZoomFont{1, 1}, cx);
    case Direct::FontSmaller: return run_command(commands::ZoomFont{1, -1}, cx);
    case Direct::FontReset: return run_command(commands::ZoomFont{0, 0}, cx);
    case Direct::NextSession: return column_.step_session(*this, 1, cx);
    case Direct::PreviousSession: return column_.step_session(*this, -1, cx);
    case Direct::NavigateBack: return revisit(false, cx);
    case Direct::NavigateForward: return revisit(true, cx);
    // Direct values without a case do nothing. Frame never arrives from with_key_actions, which
    // leaves it unbound.
    default: return;
  }
}

// Every action of the key map on the window's root: a command, a direct
// operation, or the refusal of one this window cannot carry out yet. The
// window frame's own actions stay with the shell's window commands.
ui::Element Desktop::with_key_actions(ui::Element root, ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  auto names = keymap::action_names();
  // Appended so that this action gets a handler in the same loop as the names the key map
  // supplies.
  names.emplace_back("tarv::InsertImages");
  for (const auto& name : names) {
    auto effect = commands::key_effect(name);
    // A name without an effect is skipped, and the test for it comes first so that the dereference
    // is reached only with a value. Frame actions get no handler here, because one on this root
    // would claim keys that belong to the shell.
    if (!effect || *effect == commands::KeyEffect{commands::Direct::Frame}) continue;
    // on_action consumes the element and returns it with the handler added, so the result must be
    // assigned back each time round. The effect is copied into the handler because the loop's
    // variable is gone by the time a key is pressed.
    root = std::move(root).on_action(name, [self, effect = *effect](ui::Window& w) {
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
        std::visit(
            [&](const auto& e) {
              using E = std::decay_t<decltype(e)>;
              if constexpr (std::is_same_v<E, commands::Command>) {
                // The stored command is const and run_command takes its argument by value, so each
                // press runs a fresh copy and the binding can fire again.
                d.run_command(e, cx);
              } else if constexpr (std::is_same_v<E, commands::Direct>) {
                d.run_key_action(e, w, cx);
              } else {
                // Whatever is neither a command nor a direct operation lands here and must carry
                // an index. A further kind of effect without one would stop the build instead of
                // being ignored.
                d.column_.jump_to(d, e.index, cx);
              }
            },
            effect);
      });
    });
  }
  return root;
}

}  // namespace tarv::app
