#pragma once
// The tables `Desktop` lends its areas' types: each names where the area's
// value lives in the window and the little it may read or ask of it. Every
// table is defined in the root's routing file of its area
// (`settings_host` in settings_routing.cpp, and so on). `Desktop` derives
// from `Hosts`, so the routing code, the tests and the areas' callers name
// a table as `Desktop::x_host()` or, inside the root, as `x_host()`; the
// tables reach the window's private state as its friend.

#include "activity/phone_requests.hpp"
#include "archived/archived_sessions.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/project_add.hpp"
#include "files/file_actions.hpp"
#include "files/wide_terminal.hpp"
#include "handoff/hand_off.hpp"
#include "menus/window_menus.hpp"
#include "navigation/notification_flow.hpp"
#include "navigation/selection_flow.hpp"
#include "operations/archive_batches.hpp"
#include "operations/install_terminal.hpp"
#include "operations/mutation_path.hpp"
#include "operations/project_changes.hpp"
#include "operations/receipt_check.hpp"
#include "operations/road.hpp"
#include "operations/session_actions.hpp"
#include "palette/hosted_palette.hpp"
#include "panes/hosted_window.hpp"
#include "panes/pane_area.hpp"
#include "panes/pane_insides.hpp"
#include "settings/settings_routing.hpp"
#include "shell/launch_inbox.hpp"
#include "shell/service_health.hpp"
#include "snippets/snippet_actions.hpp"
#include "sync/connection_flow.hpp"
#include "terminal/event_route.hpp"
#include "terminal/picked_files.hpp"
#include "terminal/terminal_commands.hpp"
#include "text_input/rename_editor.hpp"
#include "window/chrome.hpp"
#include "window/service_control.hpp"
#include "window/success_notice.hpp"

namespace tarv::app {

class Desktop;

struct Hosts {
  // What every operation flow takes: the pipeline, the client, the guard,
  // the status line and the task list.
  static const operations::Road<Desktop>& road();
  static const operations::MutationPath::Host<Desktop>& mutation_host();
  static const operations::SessionActions::Host<Desktop>& session_actions_host();
  static const operations::ArchiveBatches::Host<Desktop>& batches_host();
  static const operations::ReceiptCheck::Host<Desktop>& receipt_host();
  static const operations::ProjectChanges::Host<Desktop>& project_changes_host();
  static const operations::InstallTerminal::Host<Desktop>& install_host();
  static const archived::ArchivedSessions::Host<Desktop>& archived_host();
  static const sync::ConnectionFlow::Host<Desktop>& connection_host();
  static const catalogue::Catalogue::Host<Desktop>& catalogue_host();
  static const catalogue::ProjectAdd::Host<Desktop>& project_add_host();
  static const navigation::SelectionFlow<Desktop>::Host& selection_host();
  static const navigation::NotificationFlow::Host<Desktop>& navigation_host();
  static const settings::SettingsRouting::Host<Desktop>& settings_host();
  static const input::RenameEditor::Host<Desktop>& rename_host();
  static const handoff::HandOff::Host<Desktop>& handoff_host();
  static const snippets::SnippetActions::Host<Desktop>& snippet_host();
  static const palette::HostedPalette<Desktop>::Host& palette_host();
  static const menus::WindowMenus<Desktop>::Host& menus_host();
  static const files::FileActions::Host<Desktop>& file_host();
  static const files::WideTerminal::Host<Desktop>& wide_host();
  static const terminal::PickedFiles::Host<Desktop>& picked_host();
  static const terminal::EventRoute::Host<Desktop>& event_host();
  static const terminal::TerminalCommands::Host<Desktop>& terminal_host();
  static const panes::HostedWindow<Desktop>::Host& pane_host();
  static const panes::PaneInsides::Host<Desktop>& insides_host();
  static const panes::PaneArea::Host<Desktop>& pane_area_host();
  static const window::Chrome::Host<Desktop>& chrome_host();
  static const window::ServiceControl::Host<Desktop>& service_host();
  static const window::SuccessNotice::Host<Desktop>& notice_host();
  static const health::ServiceHealth::Host<Desktop>& health_host();
  static const activity::PhoneRequests::Host<Desktop>& phone_host();
  static const handover::Inbox::Host<Desktop>& inbox_host();
};

}  // namespace tarv::app
