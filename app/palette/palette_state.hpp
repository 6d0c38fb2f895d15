#pragma once
// The palette overlay: open or not, its mode and query, the selected row
// and the list of its rows, what the service found for the query and the
// search on its way, and what it does with keys, the query and the
// pointer. The window it floats over is reached through `PaletteWindow`.
// Its query input is the least form of the shared text input: typed and
// committed text, Backspace; the shared widget brings selection, caret
// moves and composition display.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "palette/command.hpp"
#include "palette/palette_search.hpp"
#include "palette/palette_window.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/input.hpp"
#include "tarv/ui/variable_list.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app {

struct PaletteState {
  bool open = false;
  palette::PaletteMode mode = palette::PaletteMode::General;
  std::string query;
  std::size_t selected = 0;
  std::optional<std::string> target_folder;
  // What the service found for the query, and the search on its way.
  palette::Found found;
  ui::Task<> search;
  // The palette's rows; a fresh list (at its top) for each query.
  ui::ListState lines{34};
  // The query: the shared text input and its events, and whether it still
  // has to take the focus once drawn.
  std::optional<ui::Entity<input::TextInput>> input;
  std::optional<ui::Subscription> events;
  bool focus_pending = false;

  // Opens in `mode`, empty, with a fresh query input; `folder` is the
  // project the one command chosen from it serves.
  void show(palette::PaletteMode mode, std::optional<std::string> folder,
            palette::PaletteWindow& w);
  // The rows shown: the file modes list what the service found, in its
  // order; the other modes match the window's own lists.
  std::vector<palette::Item> rows(const palette::PaletteWindow& w) const;
  std::vector<palette::Item> rows(
      const std::function<std::vector<palette::Item>(palette::PaletteMode, std::string_view)>&
          catalogue) const;
  // A key while open (the window's capture phase): Escape, Enter, the row
  // steps and, in an empty agents list, the digits 1 to 9 are the
  // palette's; the rest goes on to the query input. (While an input method
  // composes, the window gives it every key before this is asked.)
  void key(const ui::KeyDownEvent& event, ui::Window& window, palette::PaletteWindow& w);
  void query_event(const input::InputEvent& event, palette::PaletteWindow& w);
  void set_query(std::string text, palette::PaletteWindow& w);
  // Runs the highlighted row.
  void activate(palette::PaletteWindow& w);
  // The pointer over row `i`, and a click on it.
  void hover(std::size_t i, palette::PaletteWindow& w);
  void choose(std::size_t i, palette::PaletteWindow& w);

 private:
  void search_service(palette::PaletteWindow& w);
};

}  // namespace tarv::app
