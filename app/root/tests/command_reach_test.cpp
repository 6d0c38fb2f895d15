// Every window command has a way in: a key action, a menu entry, a palette
// row, or a button or event of the window that hands the root that
// command; and every command runs through the one entry point.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/file_menu.hpp"
#include "commands/key_actions.hpp"
#include "commands/organize_menu.hpp"
#include "commands/project_menu.hpp"
#include "commands/session_menu.hpp"
#include "keymap/shortcuts.hpp"
#include "palette/palette_catalogue.hpp"
#include "root/desktop.hpp"
#include "root/tests/offline_desktop.hpp"
#include "sidebar/organize.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

using commands::Command;

// Walks the alternatives of Command from I = 0 until one is T, and gives its position. That is the
// number index() returns for a Command holding T, so the keys of buttons() and the indices
// gathered from menus can be compared. A T that is not an alternative runs past the last one and
// fails to compile, so a command taken out of the variant also has to leave the table.
template <class T, std::size_t I = 0>
constexpr std::size_t index_of() {
  // The constexpr form drops the recursive branch once T is met; a plain if would instantiate it
  // to the end of the variant and beyond, which does not compile.
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Command>, T>)
    return I;
  else
    return index_of<T, I + 1>();
}

// Makes one value of each alternative with no constructor arguments, so each command type must be
// constructible that way. The fold runs left to right, which puts the command with index i at
// position i.
template <std::size_t... I>
std::vector<Command> every_command(std::index_sequence<I...>) {
  std::vector<Command> out;
  (out.emplace_back(std::in_place_index<I>), ...);
  return out;
}

// Adds the command index of each menu item. An entry of another kind is passed over, and a command
// met in several menus is held once, since the target is a set.
void collect(std::set<std::size_t>& into, const std::vector<commands::Entry>& entries) {
  for (const auto& e : entries)
    if (const auto* item = std::get_if<commands::MenuItem>(&e)) into.insert(item->command.index());
}

// The commands the key actions, the context menus and the palette produce.
std::set<std::size_t> from_keys_menus_and_palette() {
  std::set<std::size_t> out;
  // A name with no effect, or whose effect is not a Command, adds nothing here.
  for (const auto& name : keymap::action_names())
    if (auto effect = commands::key_effect(name))
      if (const auto* c = std::get_if<Command>(&*effect)) out.insert(c->index());
  // The union over 4 phases, 2 archive states, 2 kinds of run and 4 places, 64 menus in all, so an
  // entry offered in just one combination still counts.
  for (const auto phase : {domain::LaunchPhase::Running, domain::LaunchPhase::Exited,
                           domain::LaunchPhase::Stopped, domain::LaunchPhase::Unknown})
    for (const bool archived : {false, true})
      for (const bool agent : {false, true}) {
        auto s = app::testing::session("a", "/p");
        s.phase = phase;
        s.details.archived = archived;
        if (agent) s.details.provider_id = "codex";
        // The values are matched to the fields of PanePlace by position, so moving a field there
        // changes which menus are built here.
        for (const auto& place : {commands::PanePlace{},
                                  commands::PanePlace{false, false, false, true, true, true, true},
                                  commands::PanePlace{true, true, true, true, true, false, true},
                                  commands::PanePlace{true, true, false, false, true, false, true}})
          collect(out, commands::session_menu(s, place));
      }
  collect(out, commands::picked_rows_menu({"l-a", "l-b"}));
  const commands::MenuSnippet snippets[] = {{"s1", "run", false}, {"s2", "text", true}};
  collect(out,
          commands::workspace_entries("/p", commands::ProjectPlace{1, 3}, snippets, true, true));
  // The same menu with no place, no snippets and both flags off, to gather entries that show up
  // only then.
  collect(out, commands::workspace_entries("/p", std::nullopt, {}, false, false));
  for (const bool dir : {false, true}) collect(out, commands::file_menu("/p", "a", dir, true));
  const auto offered = organize::offered(0);
  collect(out, commands::remind_entries(offered, 0, "l-a"));

  // in.selected points into this vector, so it must stay alive and keep its size until the
  // catalogue calls below are done.
  const auto sessions = std::vector{app::testing::session("a", "/p")};
  // A custom launcher whose program is missing, and an agent not installed.
  std::vector<api::Launcher> launchers(2);
  for (auto& l : launchers) {
    l.id = l.title = l.command = "missing";
    l.visible = true;
    l.installed = false;
  }
  launchers[1].provider_id = "codex";
  palette::Inputs in;
  in.launchers = launchers;
  in.sessions = sessions;
  in.selected = &sessions[0];
  in.synced = true;
  in.folder = "/p";
  for (const auto mode : {palette::PaletteMode::General, palette::PaletteMode::Agents})
    for (const auto& row : palette::catalogue(mode, "", in)) out.insert(row.command.index());
  return out;
}

// The buttons and events of the window that hand the root a command of
// their own, by the control that does it.
const std::map<std::size_t, std::string>& buttons() {
  // Built on the first call and shared after that. The rows are kept by hand: a row counts as a
  // way in without its control being clicked, so it should go when the control goes.
  static const std::map<std::size_t, std::string> table = {
      {index_of<commands::SelectSession>(), "a session row"},
      {index_of<commands::SelectProject>(), "a project row"},
      {index_of<commands::ToggleGroup>(), "a project group's header"},
      {index_of<commands::ToggleMoreRows>(), "a group's \"more\" row"},
      {index_of<commands::LoadMoreFolder>(), "a folder's \"load older\" row"},
      {index_of<commands::RefreshSessions>(), "the status bar's sync button"},
      {index_of<commands::Reconnect>(), "the status bar's and notice bar's reconnect button"},
      {index_of<commands::ShowPermissions>(), "the notice bar's permissions button"},
      {index_of<commands::RestartCore>(), "the notice bar's restart button"},
      {index_of<commands::OpenActivity>(), "the status bar's attention count"},
      {index_of<commands::MarkRead>(), "the activity board's read buttons"},
      {index_of<commands::RemoveWorktree>(), "a worktree header's menu"},
      {index_of<commands::AdoptWorktree>(), "the existing-worktrees menu"},
      {index_of<commands::OpenTerminalPath>(), "a path clicked in a terminal"},
      {index_of<commands::OpenUrl>(), "a link clicked in a terminal"},
      {index_of<commands::TypeInShell>(), "the getting-started page's install buttons"},
      {index_of<commands::StartAgent>(), "the getting-started page's agent buttons"},
      {index_of<commands::RecheckReadiness>(), "the getting-started page's check button"},
      {index_of<commands::BrowseProject>(), "an alt-click on a project row"},
      {index_of<commands::ToggleFoldedRows>(), "a group's folded-rows row"},
      {index_of<commands::WallOpenActive>(), "the empty wall's tile button"},
      {index_of<commands::PasteIntoTerminal>(), "the terminal menu"},
      {index_of<commands::FindInTerminal>(), "the terminal menu"},
      {index_of<commands::InsertImages>(), "the terminal menu"},
      {index_of<commands::SendMaterial>(), "the selection menu"},
      {index_of<commands::CopyText>(), "the terminal menu's link entries"},
      {index_of<commands::SetSidebarLayout>(), "the sidebar layout menu"},
      {index_of<commands::NewSessionIn>(), "a project row's new-session button"},
      {index_of<commands::AddWorkspace>(), "the sidebar's add-project button"},
      {index_of<commands::ToggleSidebarLayout>(), "the sidebar's layout button"},
      {index_of<commands::QuickAccess>(), "the sidebar's search button"},
      {index_of<commands::Organize>(), "the remind and organize menus"},
      {index_of<commands::Acknowledge>(), "the pane header's handled button"},
      {index_of<commands::WallRemove>(), "the session menu of a run on the wall"},
      {index_of<commands::ZoomFont>(), "the font size keys"},
      {index_of<commands::CloseWindow>(), "the close key with no pane to close"},
  };
  return table;
}

// A command passes when its index is in either set, so a new alternative in Command fails here
// until something produces it or the table names its control.
TEST(CommandReach, EveryCommandHasAWayIn) {
  const auto produced = from_keys_menus_and_palette();
  const auto& by_button = buttons();
  constexpr auto n = std::variant_size_v<Command>;
  const auto all = every_command(std::make_index_sequence<n>{});
  // EXPECT lets the loop go on, so one run lists all the commands without a way in. The number
  // printed is the zero-based position in the variant: command 3 is the fourth alternative.
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_TRUE(produced.contains(i) || by_button.contains(i))
        << "command " << i << " has no key, menu entry, palette row or button";
}

// Runs the argument-less commands one after another on the same desktop, so each meets the state
// the earlier ones left. No result is checked per command; what is checked is that the window
// outlives them.
TEST(CommandReach, EveryCommandRunsThroughTheOneEntryPoint) {
  ui::testing::ensure_qt();
  app::testing::OfflineDesktop f;
  f.open_window();
  constexpr auto n = std::variant_size_v<Command>;
  for (auto& c : every_command(std::make_index_sequence<n>{})) {
    // These hand their payload to programs outside the window, or end it.
    if (std::holds_alternative<commands::OpenUrl>(c) ||
        std::holds_alternative<commands::RevealInFinder>(c) ||
        std::holds_alternative<commands::CloseWindow>(c) ||
        std::holds_alternative<commands::QuitAll>(c))
      continue;
    f.desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(c, cx); });
    // Lets work the command queued finish before its dialogs are answered and the next command
    // starts.
    f.t.run_until_idle();
    // Closes each open dialog without a choice. Running to idle between answers lets a follow-up
    // dialog appear and be answered too; the loop ends when none is open.
    if (auto* dialogs = f.t->scripted_dialogs())
      while (dialogs->answer_open(std::nullopt)) f.t.run_until_idle();
  }
  // Has to come before the close below: it shows that none of the commands run so far ended the
  // window.
  EXPECT_FALSE(f.t->windows().empty());
  // CloseWindow was skipped in the loop because the commands after it need the window, so it runs
  // last, through the same entry point.
  f.desktop.update(
      [](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(commands::CloseWindow{}, cx); });
  f.t.run_until_idle();
  EXPECT_TRUE(f.t->windows().empty());
}

}  // namespace
}  // namespace tarv::app
