// What the window's chrome (window::Chrome) reads and asks of the window:
// the synced data, the status line, the pages over the panes, the panes'
// layouts, the right panel and the commands its buttons run.

#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"

namespace tarv::app {

// Connects the window's chrome to the rest of the window through one table of functions. Its
// entries fall into reads of synced data and page state, references to members the chrome may
// change in place (status line, tone, terminal focus), renders of the areas inside the chrome, and
// actions that are passed on to the part that owns them. The chrome therefore keeps no copy of
// this state, and a change made elsewhere shows at its next read.
const window::Chrome::Host<Desktop>& Hosts::chrome_host() {
  using Cx = ui::Context<Desktop>;
  // Built at the first call and then shared, with the window passed in each time. The known_place
  // entry is copied from file_host() while this table is being initialised, so file_host() must
  // not call chrome_host() in turn: re-entering a static's initialisation is undefined behaviour.
  static const window::Chrome::Host<Desktop> host{
      .self = [](Desktop& d) -> window::Chrome& { return d.chrome_; },
      .drag = [](Desktop& d) -> window::HeaderDrag& { return d.chrome_.header_drag(); },
      .app = [](Desktop& d) -> ui::App& { return d.app_; },
      .data = [](const Desktop& d) -> const sync::SessionData& { return d.connection_.data(); },
      .client = [](const Desktop& d) -> const std::shared_ptr<client::CoreClient>& {
        return d.connection_.client();
      },
      .selected = [](const Desktop& d) { return d.selected_session(); },
      .status = [](Desktop& d) -> std::string& { return d.status_; },
      .tone = [](Desktop& d) -> window::GivenTone& { return d.status_tone_; },
      .settings = [](Desktop& d) -> settings::SettingsScene& { return d.settings_scene_; },
      .archived_shown = [](const Desktop& d) { return d.archived_sessions_.shown(); },
      .hide_archived = [](Desktop& d) { d.archived_sessions_.set_shown(false); },
      .activity = [](Desktop& d) -> activity::Board& { return d.activity_.board(); },
      .focus_terminal = [](Desktop& d) -> bool& { return d.focus_terminal_; },
      .palette = [](const Desktop& d) -> const PaletteState& { return d.palette_; },
      .menu_open = [](const Desktop& d) { return d.menu_open(); },
      .panes = [](Desktop& d) -> panes::PaneState& { return d.panes_; },
      .current_layout = [](Desktop& d, Cx& cx) -> const panes::Layout* {
        // The adapter pw ends with this call, so the layout pointed to has to live outside it. A
        // null result has to be handled by the caller.
        const DesktopPanes pw(d, cx);
        return d.panes_.current_layout(pw);
      },
      .leave_wall =
          [](Desktop& d, Cx& cx) {
            DesktopPanes pw(d, cx);
            d.panes_.leave_wall(pw, std::nullopt);
          },
      .right_panel = [](const Desktop& d) -> const ui::Entity<files::RightPanelView>& {
        return d.right_panel_;
      },
      .terminal_wide = [](const Desktop& d) { return d.terminal_wide_; },
      .placement = [](Desktop& d, ui::Window& w) { return d.column_.placement(d, w); },
      .needing = [](Desktop& d) -> std::size_t { return d.column_.list_summary(d).needing; },
      .known_place = file_host().known_place,
      .cwd = [](const Desktop& d) { return d.options_.cwd.string(); },
      .turn_time = [](const Desktop& d, const protocol::Session& s) { return d.turn_time(s); },
      .busy = [](const Desktop& d) { return d.pipeline_.busy(); },
      .receipt_offered = [](const Desktop& d) { return d.pipeline_.receipt_offered(); },
      .core_status = [](const Desktop& d) -> const std::optional<protocol::CoreStatusResult>& {
        return d.health_.last();
      },
      .undo_offered =
          [](const Desktop& d) {
            // Judged from the batch's offer together with the current status text, so code that
            // replaces status_ also has a say in whether undo is shown.
            return operations::undo_offered(d.batches_.undo_offer(), d.status_);
          },
      .renaming = [](const Desktop& d) { return d.rename_.session(); },
      .rename_field = [](Desktop& d, ui::Window& w,
                         Cx& cx) { return d.rename_.field(false, rename_host(), d, w, cx); },
      .run = [](Desktop& d, const commands::Command& c, Cx& cx) { d.run_command(c, cx); },
      .open_settings =
          [](Desktop& d, std::optional<std::uint8_t> section, Cx& cx) {
            // A section is shown on the settings page that `OpenSettings`
            // opens, so the link takes that command's road (the palette's
            // folder dropped, the overlays closed) before choosing it.
            if (!d.settings_scene_.shown()) d.run_command(commands::OpenSettings{}, cx);
            // With the scene already on screen the command above is skipped: run_command closes
            // the scene before it opens it again, which a mere change of section does not need.
            // This call then runs in both cases, and with no section given it is the same call
            // that OpenSettings itself makes.
            settings::SettingsRouting::open(settings_host(), d, section, cx);
          },
      .session_menu = [](Desktop& d, const std::string& launch, ui::Window&, ui::Point at,
                         Cx& cx) { d.menus(cx).open_session(launch, at, ui::Anchor::TopRight); },
      .undo_archive = [](Desktop& d, Cx& cx) { d.batches_.undo(d, batches_host(), cx); },
      .check_receipt = [](Desktop& d,
                          Cx& cx) { operations::ReceiptCheck::check(receipt_host(), d, cx); },
      .dismiss_notice =
          [](Desktop& d, Cx& cx) {
            // The notice and the undo offer go together, since an offer kept after its message is
            // gone could be matched against a later status. Neither call receives cx, so the
            // repaint is asked for here.
            window::SuccessNotice::clear(notice_host(), d);
            d.batches_.drop_undo();
            cx.notify();
          },
      .drop_folders = [](Desktop& d, const std::vector<std::string>& paths,
                         Cx& cx) { d.project_add_.drop(paths, d, project_add_host(), cx); },
      .archived_page = [](Desktop& d,
                          Cx& cx) { return d.archived_sessions_.render(d, archived_host(), cx); },
      .pane_area = [](Desktop& d, ui::Window& w,
                      Cx& cx) { return d.pane_area_.render(pane_area_host(), d, w, cx); },
      .place_right_panel = [](Desktop& d, Cx&) { files::FileActions::place_panel(file_host(), d); },
      .review_notes = [](Desktop& d, const std::string& folder, const std::string& material,
                         ui::Point at, Cx& cx) { d.menus(cx).open_review(folder, material, at); },
      .files_event = [](Desktop& d, const std::string& root, const files::FilesEvent& e,
                        ui::Window&,
                        Cx& cx) { files::FileActions::event(root, e, file_host(), d, cx); }};
  return host;
}

}  // namespace tarv::app
