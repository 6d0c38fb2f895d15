// What the terminal area's types (terminal::PickedFiles, the events of a
// pane's terminal view) read and change of the window, and the terminal
// menu's link entries run as window commands.
#include "commands/terminal_link.hpp"
#include "root/desktop.hpp"
#include "terminal/event_route.hpp"
#include "terminal/picked_files.hpp"

namespace tarv::app {

const terminal::PickedFiles::Host<Desktop>& Desktop::picked_host() {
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
            d.status_tone_.reset();
          }};
  return host;
}

const terminal::EventRoute::Host<Desktop>& Desktop::event_host() {
  static const terminal::EventRoute::Host<Desktop> host{
      .prompt = [](Desktop& d, const std::string& launch,
                   std::string_view text) { d.note_prompt(launch, text); },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .selected_launch = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .select_run =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            d.selecting(cx).launch(launch);
            d.focus_terminal_ = true;
          },
      .open_path =
          [](Desktop& d, const std::string& launch, const terminal::terminal_event::OpenPath& e,
             ui::Context<Desktop>& cx) {
            d.run_command(commands::OpenTerminalPath{launch, e.path, e.line, e.is_dir}, cx);
          },
      .interacted = [](Desktop& d, const std::string& launch,
                       ui::Context<Desktop>& cx) { d.read_by_interaction(launch, cx); },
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

panes::LiveTerminals::Handler<Desktop> Desktop::turn_events() {
  return [](Desktop& d, const std::string& launch, const terminal::TerminalEvent& event,
            ui::Context<Desktop>& cx) {
    terminal::EventRoute::handle(launch, event, event_host(), d, cx);
  };
}

commands::TerminalMenuLink Desktop::link_entries(const std::string& launch,
                                                 const terminal::links::TerminalLink& link,
                                                 ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  return commands::link_entries(launch, link, [self](commands::Command command) {
    self.update(
        [&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(std::move(command), cx); });
  });
}

ui::Window* Desktop::shown_window() const {
  for (auto* w : app_.windows())
    if (w == drawn_in_) return w;
  return nullptr;
}

void Desktop::paste_terminal(const std::string& launch, ui::Context<Desktop>& cx) {
  auto view = live_.view(launch);
  if (!view) return refuse("目标终端尚未就绪，请稍后再试。", cx);
  view->update([](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    v.paste_clipboard(vcx);
  });
}

void Desktop::find_in_terminal(const std::string& launch, ui::Context<Desktop>& cx) {
  auto view = live_.view(launch);
  if (!view) return refuse("目标终端尚未就绪，请稍后再试。", cx);
  view->update([](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    v.open_search(vcx);
  });
}

}  // namespace tarv::app
