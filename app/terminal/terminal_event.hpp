#pragma once
// What a terminal view tells the window. The window subscribes with
// cx.subscribe<TerminalEvent>(view, ...) and acts on each variant.

#include <optional>
#include <string>
#include <variant>

#include "tarv/ui/geometry.hpp"
#include "terminal/link_resolve.hpp"

namespace tarv::app::terminal {

namespace terminal_event {
// The view cannot go on and asks for a fresh view of the same run while it
// runs (attach failed, the stream ended unexpectedly, or the relay to the
// run was lost). Never sent by a read-only view.
struct RebuildNeeded {};
// A command queued for typing could not be typed.
struct PrefillFailed {
  std::string text;
};
// The stream's backlog overflowed (here, or the service gave the viewer up):
// a fresh view is made whatever the run's phase.
struct StreamLost {};
// The service refused input this viewer sent.
struct InputRejected {};
// A read-only view found no final screen of its run.
struct RunEnded {};
// The view gained keyboard focus.
struct Selected {};
// A key, text or mouse press reached the view.
struct Interacted {};
// A typed prompt was submitted with Enter.
struct PromptSubmitted {
  std::string text;
};
// A local file or folder link was activated.
struct OpenPath {
  std::string path;
  std::optional<unsigned> line;
  bool is_dir = false;
};
// A context click on a selection.
struct SelectionMenu {
  std::string text;
  ui::Point position;
};
// A context click on the terminal, with the link under the pointer.
struct ContextMenu {
  ui::Point position;
  std::optional<links::TerminalLink> link;
};
// The program set the terminal's title (OSC 0/2); the pane bar may show it.
struct TitleChanged {
  std::string title;
};
// The view's stream attached: the run's current screen is on its way.
struct Attached {};
}  // namespace terminal_event

using TerminalEvent =
    std::variant<terminal_event::RebuildNeeded, terminal_event::PrefillFailed,
                 terminal_event::StreamLost, terminal_event::InputRejected,
                 terminal_event::RunEnded, terminal_event::Selected, terminal_event::Interacted,
                 terminal_event::PromptSubmitted, terminal_event::OpenPath,
                 terminal_event::SelectionMenu, terminal_event::ContextMenu,
                 terminal_event::TitleChanged, terminal_event::Attached>;

}  // namespace tarv::app::terminal
