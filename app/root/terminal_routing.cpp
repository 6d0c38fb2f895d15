// What the terminal area's types (terminal::PickedFiles, the events of a
// pane's terminal view, the paste and find commands) read and change of
// the window.
#include "root/desktop.hpp"
#include "terminal/event_route.hpp"
#include "terminal/picked_files.hpp"
#include "terminal/terminal_commands.hpp"

namespace tarv::app {

// Holds three tables of functions through which the terminal area's types reach the window without
// knowing its members. Each table is a static built on first use; its lambdas capture nothing and
// take the window as an argument, so one table serves any window. Where a lambda returns a
// reference its type is spelled out, since a deduced one would copy the session list or the
// launch.
const terminal::PickedFiles::Host<Desktop>& Hosts::picked_host() {
  static const terminal::PickedFiles::Host<Desktop> host{
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .selected_launch = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .live_view = [](const Desktop& d, const std::string& launch) { return d.live_.view(launch); },
      .say =
          [](Desktop& d, std::string text) {
            d.status_ = std::move(text);
            // Clears an earlier tone so it does not carry over to the new text.
            d.status_tone_.reset();
          }};
  return host;
}

// Here say only sets the text: it is given no context, so it asks for no redraw itself.
const terminal::EventRoute::Host<Desktop>& Hosts::event_host() {
  static const terminal::EventRoute::Host<Desktop> host{
      .prompt = [](Desktop& d, const std::string& launch,
                   std::string_view text) { d.note_prompt(launch, text); },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .selected_launch = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .select_run =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            // Selects without comparing against the current launch; a caller that wants to skip a
            // run already selected can ask selected_launch first.
            d.selecting(cx).launch(launch);
            d.focus_terminal_ = true;
          },
      .open_path =
          [](Desktop& d, const std::string& launch, const terminal::terminal_event::OpenPath& e,
             ui::Context<Desktop>& cx) {
            d.run_command(commands::OpenTerminalPath{launch, e.path, e.line, e.is_dir}, cx);
          },
      .interacted = [](Desktop& d, const std::string& launch,
                       ui::Context<Desktop>& cx) { d.marks_.read_by_interaction(d, launch, cx); },
      .given_up = [](const Desktop& d,
                     const std::string& launch) { return d.live_.given_up(launch); },
      .selection_menu =
          [](Desktop& d, const std::string& launch, const std::string& text, ui::Point at,
             ui::Context<Desktop>& cx) { d.menus(cx).open_selection(launch, text, at); },
      .context_menu =
          [](Desktop& d, const std::string& launch, ui::Point at,
             const std::optional<terminal::links::TerminalLink>& link,
             ui::Context<Desktop>& cx) { d.menus(cx).open_terminal(launch, at, link); }};
  return host;
}

// The view is looked up by launch on each call, so no handle to a terminal is kept in the table.
const terminal::TerminalCommands::Host<Desktop>& Hosts::terminal_host() {
  static const terminal::TerminalCommands::Host<Desktop> host{
      .live_view = [](const Desktop& d, const std::string& launch) { return d.live_.view(launch); },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); }};
  return host;
}

}  // namespace tarv::app
