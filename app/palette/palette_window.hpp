#pragma once
// The window as the palette sees it: made for one update of the window,
// it lends the palette the rows the window lists, reaches the service
// search's scope, and carries out what the palette asks (run a chosen
// row's command, close the overlays, say something, draw again).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "palette/command.hpp"
#include "palette/palette_catalogue.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/entity.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app {
struct PaletteState;
}

namespace tarv::app::palette {

// What a service search is made with.
struct SearchScope {
  // None until the service answered.
  std::shared_ptr<client::CoreClient> client;
  // The folder the file modes search in.
  std::string folder;
  // Some folder has sessions the window has not loaded: the general mode
  // asks the service too.
  bool sessions_incomplete = false;
};

class PaletteWindow;
// Reaches the palette again from a task: runs `f` in a fresh update of the
// window; false when the window is gone.
using Later = std::function<bool(const std::function<void(PaletteState&, PaletteWindow&)>& f)>;

class PaletteWindow {
 public:
  virtual ~PaletteWindow() = default;

  [[nodiscard]] virtual ui::App& app() const = 0;
  // The General and Agents modes' rows for a query, from what the window
  // lists (sessions, projects, launchers, the selection, snippets).
  [[nodiscard]] virtual std::vector<Item> catalogue_rows(PaletteMode mode,
                                                         std::string_view query) const = 0;
  [[nodiscard]] virtual SearchScope search_scope() const = 0;
  [[nodiscard]] virtual Later later() const = 0;
  // The query input's events, for as long as the subscription lives.
  [[nodiscard]] virtual ui::Subscription query_events(
      const ui::Entity<input::TextInput>& input) = 0;

  virtual void run(commands::Command command) = 0;
  // Closes the palette and any menu, and gives the focus back.
  virtual void dismiss() = 0;
  virtual void close_menu() = 0;
  // The status line.
  virtual void say(std::string text) = 0;
  // The palette floats over the panes: they are not drawn again, nor,
  // with `sidebar_unchanged`, the sidebar (only the palette's rows moved).
  virtual void repaint(bool sidebar_unchanged) = 0;
  // The whole window, panes included (a chosen row changed them).
  virtual void redraw() = 0;
};

}  // namespace tarv::app::palette
