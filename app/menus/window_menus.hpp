#pragma once
// The window's context menus as the window opens them (`WindowMenus`,
// made for one update of the window entity `W`): its one popover, with
// the palette closed as it opens; the menus of a session, a project, a
// terminal and its selection, of the files panel's and the changes
// panel's hand-offs; and the sidebar rows' clicks and menu over the picked
// rows. Every entry is a window command, run through the window's entry
// point when chosen. The window lends a `Host`: its popover, its commands,
// the synced catalogue and the runs' records, the panes' facts of a run,
// the hand-off and the row picks.

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands/menu.hpp"
#include "commands/project_menu.hpp"
#include "commands/session_menu.hpp"
#include "commands/terminal_menu.hpp"
#include "handoff/hand_off.hpp"
#include "icons/icons.hpp"
#include "keymap/key_map.hpp"
#include "menus/context_menu.hpp"
#include "operations/batch_archive.hpp"
#include "operations/handoff.hpp"
#include "sidebar/session_row.hpp"
#include "snippets/snippet_store.hpp"
#include "sync/session_sync.hpp"
#include "tarv/ui/app.hpp"
#include "terminal/link_resolve.hpp"

namespace tarv::app::menus {

template <class W>
class WindowMenus {
 public:
  struct Host {
    std::function<ui::Entity<ContextMenu>&(W&)> popover;
    // The palette closed without giving the focus back: the menu takes the
    // keys.
    std::function<void(W&, ui::Context<W>&)> close_palette;
    // Every overlay closed (the popover's own dismissal).
    std::function<void(W&, ui::Context<W>&)> dismiss;
    std::function<void(W&, commands::Command, ui::Context<W>&)> run;
    // The window this entity was last drawn in, while it still exists.
    std::function<ui::Window*(const W&)> window;
    std::function<const sync::SessionData&(const W&)> data;
    // The record kept for the selected run when the synced list lost it.
    std::function<const std::optional<protocol::Session>&(const W&)> kept_record;
    std::function<const std::optional<std::string>&(const W&)> selected_launch;
    // Where the run shows in the panes and the wall.
    std::function<commands::PanePlace(W&, const protocol::Session&, ui::Context<W>&)> place;
    std::function<bool(const W&)> terminal_wide;
    // The terminal menu's entries for the link under the pointer.
    std::function<commands::TerminalMenuLink(W&, const std::string&,
                                             const terminal::links::TerminalLink&, ui::Context<W>&)>
        link_entries;
    std::function<const handoff::HandOff::Host<W>&()> hand_off;
    // The changes panel hears of review notes the service pasted.
    std::function<void(W&, const std::string&, ui::Context<W>&)> notes_delivered;
    // The session rows as drawn, top to bottom, and the rows' picks.
    std::function<std::vector<std::string>(const W&)> drawn_rows;
    std::function<const operations::Picks&(const W&)> picks;
    std::function<void(W&, const std::vector<std::string>&, const std::string&, unsigned,
                       ui::Context<W>&)>
        pick;
  };

  WindowMenus(const Host& host, W& w, ui::Context<W>& cx) : host_(host), w_(w), cx_(cx) {}

  // The popover with `entries`, its `corner` at a window point.
  void open(ui::Point at, std::vector<ui::ContextMenuItem> entries,
            ui::Anchor corner = ui::Anchor::TopLeft);
  // A menu of window commands; the chosen one runs through the window.
  void open(ui::Point at, std::span<const commands::Entry> entries,
            ui::Anchor corner = ui::Anchor::TopLeft);
  // A session's menu; false when no record has that launch.
  bool open_session(const std::string& launch, ui::Point at,
                    ui::Anchor corner = ui::Anchor::TopLeft);
  // The selected session's menu from the keyboard, its first entry lit for
  // the arrows and Enter, in a window of `size`.
  void open_selected_session(ui::Size size);
  // A project's menu, read from the synced catalogue and its snippets.
  void open_project(const std::string& folder, ui::Point at);
  void open_terminal(const std::string& launch, ui::Point at,
                     const std::optional<terminal::links::TerminalLink>& link);
  // The selection of run `launch`'s terminal: copy it, or send it to a
  // live agent of its project.
  void open_selection(const std::string& launch, const std::string& text, ui::Point at);
  // The hand-off menu of selected text: copy it, or send `material` to a
  // live agent of `folder` other than `source`.
  void open_hand_off(const std::string& folder, const std::optional<std::string>& source,
                     const std::string& text, std::string material, ui::Point at);
  // The changes panel's review notes, `material`, offered to the agents of
  // `folder`, the followed one first; the panel hears of a confirmed paste.
  void open_review(const std::string& folder, const std::string& material, ui::Point at);
  // A click on a sidebar row (pick, select or rename) and its menu: the
  // picked rows' menu on one of two or more picks, else the session's.
  void click_row(const std::string& launch, sidebar::PickMode mode, int clicks);
  void open_row(const std::string& launch, ui::Point at);

 private:
  // "拷贝" and the agents `send` offers, at `at`.
  void show_send(handoff::SelectionSend send, const std::string& text, ui::Point at,
                 handoff::Delivered delivered = {});
  // Runs a window command later, from a menu's callback.
  std::function<void(commands::Command)> runner() const {
    auto self = cx_.weak_entity();
    const auto* h = &host_;
    return [self, h](commands::Command c) {
      self.update([&](W& w, ui::Context<W>& cx) { h->run(w, std::move(c), cx); });
    };
  }

  const Host& host_;
  W& w_;
  ui::Context<W>& cx_;
};

// The host is the window's static table: the callbacks below keep a
// pointer to it, never a copy.

template <class W>
void WindowMenus<W>::open(ui::Point at, std::vector<ui::ContextMenuItem> entries,
                          ui::Anchor corner) {
  // Nothing else of the window changes: only the menu is drawn again.
  host_.close_palette(w_, cx_);
  auto self = cx_.weak_entity();
  const auto* h = &host_;
  host_.popover(w_).update([&](ContextMenu& m, ContextMenu::Cx& mcx) {
    m.dismiss = [self, h] { self.update([&](W& w, ui::Context<W>& cx) { h->dismiss(w, cx); }); };
    m.open({at, corner}, std::move(entries), mcx);
  });
}

template <class W>
void WindowMenus<W>::open(ui::Point at, std::span<const commands::Entry> entries,
                          ui::Anchor corner) {
  open(at, commands::context_items(entries, runner()), corner);
}

template <class W>
bool WindowMenus<W>::open_session(const std::string& launch, ui::Point at, ui::Anchor corner) {
  const auto& sessions = host_.data(w_).sessions;
  auto it = std::ranges::find(sessions, launch, &protocol::Session::launch_id);
  std::optional<protocol::Session> found;
  if (it != sessions.end()) found = *it;
  if (const auto& kept = host_.kept_record(w_); !found && kept && kept->launch_id == launch)
    found = kept;
  if (!found) return false;
  open(at, commands::session_menu(*found, host_.place(w_, *found, cx_)), corner);
  return true;
}

template <class W>
void WindowMenus<W>::open_selected_session(ui::Size size) {
  const auto& launch = host_.selected_launch(w_);
  if (!launch) return;
  // The menu's top right corner 12 px in from the right edge, 40 px down.
  if (open_session(*launch, {size.width - 12, 40}, ui::Anchor::TopRight))
    host_.popover(w_).update([](ContextMenu& m, auto& mcx) { m.step(true, mcx); });
}

template <class W>
void WindowMenus<W>::open_project(const std::string& folder, ui::Point at) {
  open(at, commands::project_entries(folder, host_.data(w_), snippets::store(cx_.app()).all()));
}

template <class W>
void WindowMenus<W>::open_terminal(const std::string& launch, ui::Point at,
                                   const std::optional<terminal::links::TerminalLink>& link) {
  if (!host_.window(w_)) return;
  // Each entry is a window command for this run, run when chosen.
  const auto run = [r = runner()](commands::Command c) { return [r, c] { r(c); }; };
  commands::TerminalMenuActions a;
  a.paste = run(commands::PasteIntoTerminal{launch});
  a.find = run(commands::FindInTerminal{launch});
  a.insert_images = run(commands::InsertImages{launch});
  a.toggle_wide = run(commands::ToggleTerminalWide{});
  a.find_key = keymap::label("cmd-f");
  a.wide = host_.terminal_wide(w_);
  if (link) a.link = host_.link_entries(w_, launch, *link, cx_);
  open(at, commands::terminal_menu(a));
}

template <class W>
void WindowMenus<W>::open_selection(const std::string& launch, const std::string& text,
                                    ui::Point at) {
  show_send(handoff::HandOff::selection(launch, text, host_.hand_off(), w_), text, at);
}

template <class W>
void WindowMenus<W>::open_hand_off(const std::string& folder,
                                   const std::optional<std::string>& source,
                                   const std::string& text, std::string material, ui::Point at) {
  show_send(handoff::HandOff::offer(folder, source, std::move(material),
                                    operations::to_this_session, host_.hand_off(), w_),
            text, at);
}

template <class W>
void WindowMenus<W>::open_review(const std::string& folder, const std::string& material,
                                 ui::Point at) {
  // The notes leave cleaned as any hand-off, and are cleared only when the
  // service confirmed that paste; the panel matches the notes as written.
  auto self = cx_.weak_entity();
  const auto* h = &host_;
  auto delivered = [self, h, material] {
    self.update([&](W& w, ui::Context<W>& cx) { h->notes_delivered(w, material, cx); });
  };
  show_send(handoff::HandOff::offer(folder, host_.selected_launch(w_), operations::clean(material),
                                    operations::to_current_session, host_.hand_off(), w_),
            material, at, std::move(delivered));
}

template <class W>
void WindowMenus<W>::show_send(handoff::SelectionSend send, const std::string& text, ui::Point at,
                               handoff::Delivered delivered) {
  if (!host_.window(w_)) return;
  // A target's icon is its launcher's mark when the launcher has one.
  const auto& marks = icons::marks(cx_.app());
  for (auto& e : send.entries)
    e.icon = e.icon.empty() || !marks.mark(e.icon)
                 ? std::string(e.launch ? "icons/terminal.svg" : "")
                 : "marks/" + e.icon + ".svg";
  auto self = cx_.weak_entity();
  const auto* h = &host_;
  auto copy = [self, text] {
    self.update([&](W&, ui::Context<W>& cx) { cx.app().write_to_clipboard(text); });
  };
  auto to = [self, h, material = std::move(send.material),
             delivered = std::move(delivered)](const std::string& target) {
    self.update([&](W& w, ui::Context<W>& cx) {
      handoff::HandOff::send(target, material, delivered, h->hand_off(), w, cx);
    });
  };
  open(at, commands::selection_menu(send.entries, copy, to));
}

namespace detail {

inline unsigned pick_modifiers(sidebar::PickMode mode) {
  switch (mode) {
    case sidebar::PickMode::Toggle: return operations::pick_toggle;
    case sidebar::PickMode::Range: return operations::pick_range;
    case sidebar::PickMode::Plain: break;
  }
  return 0;
}

}  // namespace detail

template <class W>
void WindowMenus<W>::click_row(const std::string& launch, sidebar::PickMode mode, int clicks) {
  // A range never reaches a row the user cannot see (a collapsed group's,
  // one past a cap).
  host_.pick(w_, host_.drawn_rows(w_), launch, detail::pick_modifiers(mode), cx_);
  if (mode != sidebar::PickMode::Plain) return;
  if (clicks == 2)
    host_.run(w_, commands::RenameSession{launch}, cx_);
  else
    host_.run(w_, commands::SelectSession{launch}, cx_);
}

template <class W>
void WindowMenus<W>::open_row(const std::string& launch, ui::Point at) {
  const auto& picked = host_.picks(w_).launches;
  if (picked.size() < 2 || std::ranges::find(picked, launch) == picked.end()) {
    open_session(launch, at);
    return;
  }
  std::vector<std::string> launches;
  for (const auto& row : host_.drawn_rows(w_))
    if (std::ranges::find(picked, row) != picked.end()) launches.push_back(row);
  open(at, commands::picked_rows_menu(launches));
}

}  // namespace tarv::app::menus
