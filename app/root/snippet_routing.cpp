// What the saved snippets' actions (snippets::SnippetActions) read and
// change of the window.
#include "operations/recovery_plan.hpp"
#include "root/desktop.hpp"
#include "snippets/snippet_actions.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {

// Gives the snippet actions their way into the window: a status text, a new shell session and a
// paste into the selected terminal. The paste has three outcomes: nullopt when no live session
// with a view is selected, an error text, or a bool that is false when the paste still waits for
// the terminal to get focus.
const snippets::SnippetActions::Host<Desktop>& Hosts::snippet_host() {
  static const snippets::SnippetActions::Host<Desktop> host{
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .open_shell =
          [](Desktop& d, std::string program, std::vector<std::string> args, std::string title,
             std::string folder, ui::Context<Desktop>& cx) {
            // Copied, not moved, because folder is moved into the request just below.
            d.options_.cwd = folder;
            d.mutations_.open(mutation_host(), d,
                              {std::move(program), std::move(args), std::nullopt, std::move(title),
                               std::nullopt, std::move(folder)},
                              cx);
          },
      .paste = [](Desktop& d, const std::string& body,
                  ui::Context<Desktop>&) -> std::optional<std::expected<bool, std::string>> {
        const auto* s = d.selected_session();
        auto view = s && operations::is_live(*s) ? d.live_.view(s->launch_id) : std::nullopt;
        if (!view) return std::nullopt;
        std::expected<bool, std::string> pasted = false;
        view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
          pasted = v.paste_saved(body, vcx);
        });
        return pasted;
      }};
  return host;
}

}  // namespace tarv::app
