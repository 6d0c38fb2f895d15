#pragma once
// The palette overlay's state as the window keeps it: open or not, its
// mode and query, the selected row and the list of its rows, what the
// service found for the query and the search on its way. Its query input
// is the least form of the shared text input: typed and committed text,
// Backspace; the shared widget brings selection, caret moves and
// composition display.

#include <cstddef>
#include <optional>
#include <string>

#include "palette/command.hpp"
#include "palette/palette_search.hpp"
#include "tarv/ui/app.hpp"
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
};

}  // namespace tarv::app
