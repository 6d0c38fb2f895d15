/*
 * Lays the find field, match counter and three buttons out in one fixed-height row, keeping no
 * state of its own: a caller with new facts builds the row again. The field takes the spare width
 * while the counter keeps its size. Clicks leave through the callbacks in the actions, and an
 * empty callback makes its button do nothing.
 */
#include "terminal/find_bar.hpp"

#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::terminal {

std::string find_counter(const FindBarFacts& f) {
  // The stored index counts from 0 and the display from 1, so index 0 of 5 reads "1 / 5".
  return std::to_string(f.selected ? *f.selected + 1 : 0) + " / " + std::to_string(f.total);
}

ui::Element find_bar(const FindBarFacts& f, ui::Element field, FindBarActions actions,
                     const theme::Palette& pal) {
  // The launch id suffix keeps element ids distinct between bars of different launches.
  auto id = [&](std::string_view name) {
    return ui::ElementId(std::string(name) + "-" + f.launch_id);
  };
  auto button = [&](std::string_view name, std::string label,
                    std::function<void(ui::Window&)> act) {
    return ui::text_button(pal, std::move(label), id(name))
        .p_x(ui::rems(0.5f))
        .on_click([act = std::move(act)](const ui::ClickEvent&, ui::Window& w) {
          if (act) act(w);
        });
  };
  // Copies the callback because two buttons need it; each handler then owns its copy and can
  // outlive this call.
  auto step = [s = actions.step](bool older) {
    return [s, older](ui::Window& w) {
      if (s) s(older, w);
    };
  };
  return ui::div()
      .id(id("terminal-find"))
      .flex_row()
      .items_center()
      .flex_shrink_0()
      .w_full()
      .h(ui::px(40))
      .p_x(ui::rems(0.5f))
      .gap(ui::rems(0.5f))
      .bg(ui::rgb(pal.panel_fill))
      .text_color(ui::rgb(pal.text_primary))
      // Presses on the bar are its own: they never reach the terminal
      // below as a selection or a report to the program.
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window& w) { w.stop_propagation(); })
      .child(ui::div().flex_1().min_w(ui::px(0)).child(std::move(field)))
      .child(ui::div()
                 .id(id("terminal-find-count"))
                 .flex_shrink_0()
                 .text_size(ui::rems(0.75f))
                 .text_color(ui::rgb(pal.text_secondary))
                 .child(ui::text(find_counter(f))))
      .child(button("search-prev", "↑", step(false)))
      .child(button("search-next", "↓", step(true)))
      .child(button("search-close", "×", std::move(actions.close)));
}

}  // namespace tarv::app::terminal
