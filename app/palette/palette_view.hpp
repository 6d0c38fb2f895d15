#pragma once
// The palette overlay as drawn: the dimmed backdrop, the panel with its
// header (the mode's glyph, the query input, the "esc" cap), the row list
// with its section titles, or the line that says why it is empty, and the
// footer with its keys and its closing line. Stateless beyond the list's
// scroll state it is lent: the window hands it the rows, its state and
// the query input's element, and gets back what the pointer asks for.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "palette/palette_catalogue.hpp"
#include "palette/palette_state.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/variable_list.hpp"

namespace tarv::ui {
class App;
}

namespace tarv::app::palette {

struct PaletteLook {
  const PaletteState* state = nullptr;
  std::span<const Item> rows;
  // The footer's closing line (the project, a pending split).
  std::string footer_line;
  std::uint8_t scheme = 1;
  // The key cap of a row's operation ("" for none).
  std::function<std::string(const std::string& hint)> key_of;
};

struct PaletteActions {
  // The pointer over row i; a click on it; a press on the backdrop.
  std::function<void(std::size_t)> hover;
  std::function<void(std::size_t)> choose;
  std::function<void()> dismiss;
};

// `lines` is the row list's scroll state (the window keeps it with the
// palette); `query` the query input's element.
ui::Element palette_view(ui::App& app, const PaletteLook& look, ui::ListState& lines,
                         ui::Element query, const PaletteActions& actions);

}  // namespace tarv::app::palette
