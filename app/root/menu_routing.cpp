// What the window's context menus (menus::WindowMenus) read and change of
// the window: its one popover, its commands, the synced catalogue, where a
// run shows in the panes, the hand-off and the rows' picks.
#include "commands/terminal_link.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"

namespace tarv::app {

// Connects the context menus to the window through one static table. Some entries hand out state
// the menus read, such as the synced data, the selection and the drawn rows; others carry a choice
// back as a command, a pick or a delivered note. Where a run stands in the panes is worked out
// afresh on each call, so the answer follows the current layout.
const menus::WindowMenus<Desktop>::Host& Hosts::menus_host() {
  static const menus::WindowMenus<Desktop>::Host host{
      .popover = [](Desktop& d) -> ui::Entity<menus::ContextMenu>& { return d.menu_; },
      .close_palette =
          [](Desktop& d, ui::Context<Desktop>& cx) {
            // With the palette already closed, neither its query nor the panes are touched.
            if (!d.palette_.open) return;
            d.palette_.open = false;
            // The query goes with the palette, so no typed text stays behind in a closed one.
            d.palette_.query.clear();
            d.pane_area_.notify_past(pane_area_host(), d, cx);
          },
      .dismiss = [](Desktop& d, ui::Context<Desktop>& cx) { d.palette(cx).dismiss(); },
      .run = [](Desktop& d, commands::Command c,
                ui::Context<Desktop>& cx) { d.run_command(std::move(c), cx); },
      .window = [](const Desktop& d) { return d.shown_window(); },
      .data = [](const Desktop& d) -> const sync::SessionData& { return d.connection_.data(); },
      .kept_record = [](const Desktop& d) -> const std::optional<protocol::Session>& {
        return d.selection_.record();
      },
      .selected_launch = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .place =
          [](Desktop& d, const protocol::Session& s, ui::Context<Desktop>& cx) {
            const DesktopPanes w(d, cx);
            const auto& boards = d.panes_.boards;
            // May be null, as may `selected` below; each is tested before it is read, and the
            // answers that depend on it are then false.
            const auto* layout = d.panes_.current_layout(w);
            const auto* selected = d.selected_session();
            commands::PanePlace p;
            p.wall_open = boards.wall_open;
            p.wall_has_layout = boards.wall.has_value();
            // Asks the wall's own layout, whether or not the wall is open; `in_layout` asks the
            // current one instead.
            p.on_wall = boards.wall && boards.wall->contains(s.launch_id);
            p.in_layout = layout && layout->contains(s.launch_id);
            p.any_selected = selected != nullptr;
            p.is_selected = selected && selected->launch_id == s.launch_id;
            // Compares folders only, so this is also true when `s` is the selected run itself. A
            // menu that means another run of the project has to look at `is_selected` too.
            p.same_project = selected && selected->cwd == s.cwd;
            return p;
          },
      .terminal_wide = [](const Desktop& d) { return d.terminal_wide_; },
      .link_entries =
          [](Desktop&, const std::string& launch, const terminal::links::TerminalLink& link,
             ui::Context<Desktop>& cx) {
            // Each entry for the link under the pointer is a window command.
            return commands::link_entries(launch, link,
                                          [self = cx.weak_entity()](commands::Command c) {
                                            // The entries hold a weak handle, so a menu left open
                                            // does not keep the window alive.
                                            self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                                              // Takes the same way as `.run`, so a link's entry
                                              // behaves like any other window command.
                                              d.run_command(std::move(c), cx);
                                            });
                                          });
          },
      .hand_off = []() -> const handoff::HandOff::Host<Desktop>& { return handoff_host(); },
      .notes_delivered =
          [](Desktop& d, const std::string& material, ui::Context<Desktop>&) {
            d.right_panel_.update(
                [&](files::RightPanelView& r, auto& rcx) { r.notes_delivered(material, rcx); });
          },
      .drawn_rows = [](const Desktop& d) { return d.column_.drawn_rows(d); },
      .picks = [](const Desktop& d) -> const operations::Picks& { return d.batches_.picks(); },
      .pick =
          [](Desktop& d, const std::vector<std::string>& visible, const std::string& clicked,
             unsigned modifiers, ui::Context<Desktop>& cx) {
            // The selected launch is added here, so the batch code gets it together with the
            // visible rows, the clicked row and the modifiers.
            d.batches_.pick(visible, d.selection_.launch(), clicked, modifiers, cx);
          }};
  return host;
}

menus::WindowMenus<Desktop> Desktop::menus(ui::Context<Desktop>& cx) {
  // Made anew for each call around the shared table, this window and the caller's context.
  return {menus_host(), *this, cx};
}

}  // namespace tarv::app
