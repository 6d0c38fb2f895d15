#pragma once
// The palette drawn over the window: its rows, the query input (which
// takes the focus once drawn), the footer's closing line with the current
// project and a pending split, the key caps of the rows' operations, and
// the pointer's hover, click and backdrop press. Each pointer event is
// carried out through the window `PW` lends the palette for one update of
// the window's entity `W` (made as `PW(w, cx)`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keymap/key_map.hpp"
#include "palette/palette_search.hpp"
#include "palette/palette_state.hpp"
#include "palette/palette_view.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::palette {

template <class W>
using PaletteOf = PaletteState& (*)(W&);

// `split_down`: a split is pending (downwards when true).
template <class PW, class W>
ui::Element render_palette(PaletteState& state, std::vector<Item> rows, std::string_view project,
                           std::optional<bool> split_down, std::uint8_t scheme, ui::Window& window,
                           PaletteOf<W> self, ui::Context<W>& cx) {
  // The query is the shared text input; the palette's own keys (arrows,
  // Enter, Escape) are taken before it by the window's capture listener.
  ui::Element query = ui::div();
  if (state.input) {
    state.input->update([&](input::TextInput& t, input::TextInput::Cx&) {
      if (!t.focus_handle.is_focused(window)) t.focus(window);
    });
    query = ui::view(*state.input, window);
  }
  PaletteLook look;
  look.state = &state;
  look.rows = rows;
  look.footer_line = footer_text(state.mode, project, state.found, split_down);
  look.scheme = scheme;
  const auto keys = keymap::current(cx.app());
  look.key_of = [&keys](const std::string& id) { return keymap::hint(keys, id); };
  auto weak = cx.weak_entity();
  PaletteActions actions;
  actions.hover = [weak, self](std::size_t i) {
    weak.update([&](W& w, ui::Context<W>& cx) {
      PW pw(w, cx);
      self(w).hover(i, pw);
    });
  };
  actions.choose = [weak, self](std::size_t i) {
    weak.update([&](W& w, ui::Context<W>& cx) {
      PW pw(w, cx);
      self(w).choose(i, pw);
    });
  };
  actions.dismiss = [weak] { weak.update([](W& w, ui::Context<W>& cx) { PW(w, cx).dismiss(); }); };
  return palette_view(cx.app(), look, state.lines, std::move(query), actions);
}

}  // namespace tarv::app::palette
