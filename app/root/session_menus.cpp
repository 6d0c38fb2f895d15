// Opening a session's context menu: from its sidebar row, its pane bar's
// "会话操作" button and the session-menu key. The entries are the
// commands' own model; the chosen one runs through the window's entry point.
#include "commands/session_menu.hpp"
#include "commands/terminal_menu.hpp"
#include "icons/icons.hpp"
#include "keymap/key_map.hpp"
#include "navigation/selection.hpp"
#include "operations/handoff.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {

// Gathers where a session stands among the panes, as plain flags for its menu. Nothing is kept:
// the answer holds for the moment of the call.
commands::PanePlace Desktop::pane_place(const protocol::Session& s, ui::Context<Desktop>& cx) {
  const DesktopPanes w(*this, cx);
  const auto& boards = panes_.boards;
  // Can be null, as can the selected session; the flags that depend on them are then false.
  const auto* layout = panes_.current_layout(w);
  const auto* selected = selected_session();
  commands::PanePlace p;
  p.wall_open = boards.wall_open;
  p.wall_has_layout = boards.wall.has_value();
  // Asked of the wall's layout whether or not the wall is open: with the wall closed but its
  // layout kept, on_wall can be true while wall_open is false.
  p.on_wall = boards.wall && boards.wall->contains(s.launch_id);
  p.in_layout = layout && layout->contains(s.launch_id);
  p.any_selected = selected != nullptr;
  p.is_selected = selected && selected->launch_id == s.launch_id;
  // Compares the folders as exact strings. With a run selected in /a, another run in /a gives
  // same_project true and is_selected false; the selected run itself gives true for both.
  p.same_project = selected && selected->cwd == s.cwd;
  return p;
}

// Returns false, with no menu opened, when the launch id is neither in the session list nor that
// of the selection's record.
bool Desktop::open_session_menu(const std::string& launch, ui::Window&, ui::Point at,
                                ui::Context<Desktop>& cx, ui::Anchor corner) {
  const auto* found = selection::find_launch(connection_.data().sessions, launch);
  // The selection keeps a record of its own, so the selected run still gets its menu when the list
  // does not hold it.
  if (!found && selection_.record() && selection_.record()->launch_id == launch)
    found = &*selection_.record();
  if (!found) return false;
  // A copy, because found points into the session list or the selection, and the calls below work
  // on the window that owns both.
  const auto record = *found;
  open_menu(at, commands::session_menu(record, pane_place(record, cx)), cx, corner);
  return true;
}

// Turns command entries into menu items and hands them to the overload below. The items hold a
// weak handle, so an open menu does not keep the window alive.
void Desktop::open_menu(ui::Point at, std::span<const commands::Entry> entries,
                        ui::Context<Desktop>& cx, ui::Anchor corner) {
  auto self = cx.weak_entity();
  open_menu(at,
            commands::context_items(entries,
                                    [self](commands::Command c) {
                                      // c is this call's own copy, so it can be moved into
                                      // run_command.
                                      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                                        d.run_command(std::move(c), cx);
                                      });
                                    }),
            cx, corner);
}

void Desktop::open_menu(ui::Point at, std::vector<ui::ContextMenuItem> entries,
                        ui::Context<Desktop>& cx, ui::Anchor corner) {
  // The palette closes without giving the focus back: the menu takes the
  // keys. Nothing else of the window changes: only the menu is drawn again.
  if (palette_.open) {
    palette_.open = false;
    palette_.query.clear();
    pane_area_.notify_past(pane_area_host(), *this, cx);
  }
  auto self = cx.weak_entity();
  menu_.update([&](menus::ContextMenu& m, menus::ContextMenu::Cx& mcx) {
    // Set anew on each opening and before open, so the menu has its way back to the window from
    // the start.
    m.dismiss = [self] {
      self.update([](Desktop& d, ui::Context<Desktop>& cx) { d.dismiss_overlays(cx); });
    };
    m.open({at, corner}, std::move(entries), mcx);
  });
}

// Compares drawn_in_ with the windows the app lists now and never dereferences it, so a pointer to
// a window no longer listed gives null.
ui::Window* Desktop::shown_window() const {
  for (auto* w : app_.windows())
    if (w == drawn_in_) return w;
  return nullptr;
}

void Desktop::open_terminal_menu(const std::string& launch, ui::Point at,
                                 const std::optional<terminal::links::TerminalLink>& link,
                                 ui::Context<Desktop>& cx) {
  // Only tested here: with no window shown, no menu opens.
  auto* window = shown_window();
  if (!window) return;
  auto self = cx.weak_entity();
  // Each entry is a window command for this run, run when chosen.
  const auto run = [self](commands::Command c) {
    // Both lambdas capture by value, so each entry carries its own command after this function has
    // returned. The command is passed on as a copy, which leaves the entry intact if it runs
    // again.
    return [self, c] {
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(c, cx); });
    };
  };
  commands::TerminalMenuActions a;
  a.paste = run(commands::PasteIntoTerminal{launch});
  a.find = run(commands::FindInTerminal{launch});
  a.insert_images = run(commands::InsertImages{launch});
  a.toggle_wide = run(commands::ToggleTerminalWide{});
  a.find_key = keymap::label("cmd-f");
  a.wide = terminal_wide_;
  // Without a link under the menu, a.link keeps its default.
  if (link) a.link = link_entries(launch, *link, cx);
  open_menu(at, commands::terminal_menu(a), cx);
}

// The view is looked up when the command runs, not when the menu opens, since the run's view may
// have gone in between. Without one the user gets a refusal in place of a paste.
void Desktop::paste_terminal(const std::string& launch, ui::Context<Desktop>& cx) {
  auto view = live_.view(launch);
  if (!view) return refuse("目标终端尚未就绪，请稍后再试。", cx);
  view->update([](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    v.paste_clipboard(vcx);
  });
}

// Looks the view up and refuses in the same way as paste_terminal.
void Desktop::find_in_terminal(const std::string& launch, ui::Context<Desktop>& cx) {
  auto view = live_.view(launch);
  if (!view) return refuse("目标终端尚未就绪，请稍后再试。", cx);
  view->update([](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    v.open_search(vcx);
  });
}

void Desktop::open_selection_menu(const std::string& launch, const std::string& text, ui::Point at,
                                  ui::Context<Desktop>& cx) {
  show_send_menu(selection_send(launch, text), text, at, cx);
}

void Desktop::open_hand_off_menu(const std::string& folder,
                                 const std::optional<std::string>& source, const std::string& text,
                                 std::string material, ui::Point at, ui::Context<Desktop>& cx) {
  show_send_menu(hand_off_send(folder, source, std::move(material)), text, at, cx);
}

void Desktop::open_review_menu(const std::string& folder, const std::string& material, ui::Point at,
                               ui::Context<Desktop>& cx) {
  // The notes leave cleaned as any hand-off, and are cleared only when the
  // service confirmed that paste; the panel matches the notes as written.
  auto self = cx.weak_entity();
  auto delivered = [self, material] {
    self.update([&](Desktop& d, ui::Context<Desktop>&) {
      d.right_panel_.update(
          [&](files::RightPanelView& r, auto& rcx) { r.notes_delivered(material, rcx); });
    });
  };
  // The targets get the cleaned text, while the menu's copy entry puts the notes on the clipboard
  // as written.
  show_send_menu(hand_off_send(folder, selection_.launch(), operations::clean(material),
                               operations::to_current_session),
                 material, at, cx, std::move(delivered));
}

// The shared end of the three menus above. text is what the copy entry writes to the clipboard;
// send.material is what a chosen target receives, and the two may differ.
void Desktop::show_send_menu(SelectionSend send, const std::string& text, ui::Point at,
                             ui::Context<Desktop>& cx, Delivered delivered) {
  auto* window = shown_window();
  if (!window) return;
  // A target's icon is its launcher's mark when the launcher has one.
  const auto& marks = icons::marks(app_);
  // An entry's icon arrives as a mark's name and leaves as a path. A known "foo" becomes
  // "marks/foo.svg"; an empty or unknown one becomes the terminal icon if the entry has a launch,
  // and no icon otherwise.
  for (auto& e : send.entries)
    e.icon = e.icon.empty() || !marks.mark(e.icon)
                 ? std::string(e.launch ? "icons/terminal.svg" : "")
                 : "marks/" + e.icon + ".svg";
  auto self = cx.weak_entity();
  auto copy = [self, text] {
    self.update([&](Desktop& d, ui::Context<Desktop>&) { d.app_.write_to_clipboard(text); });
  };
  // Only the material is moved out of send; its entries stay whole for the call at the end. Both
  // callbacks own what they capture, since they run after this function has returned.
  auto to = [self, material = std::move(send.material),
             delivered = std::move(delivered)](const std::string& target) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.send_material(target, material, cx, delivered);
    });
  };
  open_menu(at, commands::selection_menu(send.entries, copy, to), cx);
}

}  // namespace tarv::app
