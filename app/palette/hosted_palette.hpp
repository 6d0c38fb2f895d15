#pragma once
// The palette as the window runs it (`HostedPalette`, made for one update
// of the window entity `W`): opening it in a mode, the keys that toggle a
// mode, closing it with the window's menu, and the rows it shows. It is
// the `PaletteWindow` the palette's state and drawing talk to, and turns
// what they ask into the window's own changes through the few functions
// the window lends (`Host`): where the palette's state lives, the window's
// lists as rows, the service search's scope, its commands, its menu, its
// status line and its repaints.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "palette/palette_state.hpp"
#include "palette/palette_window.hpp"

namespace tarv::app::palette {

template <class W>
class HostedPalette : public PaletteWindow {
 public:
  struct Host {
    std::function<PaletteState&(W&)> state;
    std::function<const PaletteState&(const W&)> shown_state;
    // The General and Agents modes' rows for a query, from what the
    // window lists.
    std::function<std::vector<Item>(const W&, PaletteMode, std::string_view)> catalogue;
    std::function<SearchScope(const W&)> search_scope;
    std::function<void(W&, commands::Command, ui::Context<W>&)> run;
    std::function<void(W&, ui::Context<W>&)> close_menu;
    // The keyboard focus goes back to the selected terminal.
    std::function<void(W&)> focus_back;
    std::function<void(W&, std::string)> say;
    // What changed is drawn over the panes; with `sidebar_too`, over the
    // sidebar as well.
    std::function<void(W&, ui::Context<W>&, bool sidebar_too)> repaint;
  };

  HostedPalette(const Host& host, W& w, ui::Context<W>& cx) : host_(host), w_(w), cx_(cx) {}

  // Opens in `mode`; `folder` is the project the one command chosen from
  // it serves.
  void open(PaletteMode mode, std::optional<std::string> folder) {
    host_.state(w_).show(mode, std::move(folder), *this);
  }
  // A mode's key: the same mode closes it.
  void toggle(PaletteMode mode) {
    const auto& state = host_.state(w_);
    if (state.open && state.mode == mode)
      dismiss();
    else
      open(mode, std::nullopt);
  }
  // The rows the palette shows now.
  static std::vector<Item> rows(const Host& host, const W& w) {
    return host.shown_state(w).rows(
        [&](PaletteMode mode, std::string_view query) { return host.catalogue(w, mode, query); });
  }

  [[nodiscard]] ui::App& app() const override { return cx_.app(); }
  [[nodiscard]] std::vector<Item> catalogue_rows(PaletteMode mode,
                                                 std::string_view query) const override {
    return host_.catalogue(w_, mode, query);
  }
  [[nodiscard]] SearchScope search_scope() const override { return host_.search_scope(w_); }
  [[nodiscard]] Later later() const override {
    const auto* h = &host_;
    return
        [self = cx_.weak_entity(), h](const std::function<void(PaletteState&, PaletteWindow&)>& f) {
          return self.update([&](W& w, ui::Context<W>& cx) {
            HostedPalette p(*h, w, cx);
            f(h->state(w), p);
          });
        };
  }
  [[nodiscard]] ui::Subscription query_events(const ui::Entity<input::TextInput>& input) override {
    const auto* h = &host_;
    return cx_.template subscribe<input::InputEvent>(
        input,
        [h](W& w, ui::Entity<input::TextInput>&, const input::InputEvent& e, ui::Context<W>& cx) {
          HostedPalette p(*h, w, cx);
          h->state(w).query_event(e, p);
        });
  }

  void run(commands::Command command) override { host_.run(w_, std::move(command), cx_); }
  // The palette and the menu close, and the focus goes back.
  void dismiss() override {
    close_menu();
    auto& state = host_.state(w_);
    state.open = false;
    state.target_folder.reset();
    host_.focus_back(w_);
    cx_.notify();
  }
  void close_menu() override { host_.close_menu(w_, cx_); }
  void say(std::string text) override {
    host_.say(w_, std::move(text));
    cx_.notify();
  }
  void repaint(bool sidebar_unchanged) override { host_.repaint(w_, cx_, sidebar_unchanged); }
  void redraw() override { cx_.notify(); }

 private:
  const Host& host_;
  W& w_;
  ui::Context<W>& cx_;
};

}  // namespace tarv::app::palette
