#pragma once
// What a pane shows without a live terminal: for a run, why its screen is
// not here (starting, attaching, unconfirmed, ended without a last screen)
// with the run's recovery; without a run, the getting-started page (what
// to do first, its buttons, the agents on this computer, the starting
// keys) that also takes folders dropped onto it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "icons/icons.hpp"
#include "keymap/overrides.hpp"
#include "shell/readiness.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/domain/session.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::window {

struct EmptyInputs {
  const domain::Session* session = nullptr;  // the pane's run, or none
  bool ended_without_screen = false;         // its last screen was not kept
  const readiness::Readiness* readiness = nullptr;
  bool folder_is_project = false;
  bool has_client = false;
  std::size_t session_count = 0;
  const api::Launchers* launchers = nullptr;
  // Whether the window knows its projects and sessions yet: until the
  // first list arrives it cannot tell a first start from a full workspace.
  bool list_known = true;
};

struct EmptyActions {
  std::function<void()> restore;  // the run's recovery
  std::function<void()> add_workspace;
  std::function<void()> new_session;
  std::function<void()> search;
  std::function<void()> recheck;
  // A new plain terminal titled `title` with `command` typed, not run.
  std::function<void(const std::string& title, const std::string& command)> type_in_shell;
  std::function<void(const std::string& launcher)> start_agent;
  std::function<void(const std::vector<std::string>& paths)> drop_folders;
};

// The ten cases, in the order they are tried.
enum class EmptyCase : std::uint8_t {
  StartFailed = 1,
  EndedUnexpectedly,
  Ended,
  Unconfirmed,
  Starting,
  Attaching,
  InstallFirst,
  InstallFirstInProject,
  AddProject,
  StartSession,
  // No session, and the list not known yet: a quiet page, so a window that
  // has projects never flashes the page that asks for one.
  WaitingForList,
};

struct EmptyText {
  icons::Icon icon;
  std::string title;
  std::string body;
};

// Installed agents of a completed, successful check; none otherwise.
std::optional<std::size_t> installed_count(const readiness::Readiness* r);
EmptyCase empty_case(const EmptyInputs& in);
EmptyText empty_text(EmptyCase c, const domain::Session* session);
// The restore button's label for an ended run.
std::string restore_label(const domain::Session& s);
// Whether the page schedules a readiness check this frame.
bool wants_readiness_check(const EmptyInputs& in);
// Whether the page shows the readiness panel.
bool shows_readiness(const EmptyInputs& in);

// Element ids: "empty-state-scroll", "empty-state" (the column),
// "empty-state-title", "empty-state-body", "empty-state-restore",
// "empty-state-add", "empty-state-new", "empty-state-search",
// "empty-state-keys".
ui::Element terminal_empty_state(const EmptyInputs& in, const keymap::Overrides& keys,
                                 std::uint8_t scheme, const EmptyActions& actions);

// The readiness panel's rows in their order: signed-out installed agents,
// the other installed ones, then the missing ones.
std::vector<const readiness::AgentCheck*> readiness_rows(const readiness::Readiness& r);
// The header's status text.
std::string readiness_status(const readiness::Readiness& r);

// Element ids: "readiness-panel", "ready-recheck", "ready-row-{}",
// "ready-{}" (install or sign in), "ready-start-{}", "readiness-footer".
ui::Element readiness_panel(const readiness::Readiness& r, const api::Launchers& launchers,
                            bool folder_is_project, std::uint8_t scheme,
                            const EmptyActions& actions);

}  // namespace tarv::app::window
