#pragma once
// The window as the palette sees it: made for one update of the root
// entity, it lends the palette the window's lists and carries out what the
// palette asks with the root's own operations.

#include <string>
#include <string_view>
#include <vector>

#include "palette/palette_window.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

class DesktopPalette final : public palette::PaletteWindow {
 public:
  DesktopPalette(Desktop& desktop, ui::Context<Desktop>& cx) : d_(desktop), cx_(cx) {}

  [[nodiscard]] ui::App& app() const override { return d_.app_; }
  [[nodiscard]] std::vector<palette::Item> catalogue_rows(palette::PaletteMode mode,
                                                          std::string_view query) const override;
  [[nodiscard]] palette::SearchScope search_scope() const override;
  [[nodiscard]] palette::Later later() const override;
  [[nodiscard]] ui::Subscription query_events(const ui::Entity<input::TextInput>& input) override;

  void run(commands::Command command) override;
  void dismiss() override;
  void close_menu() override;
  void say(std::string text) override;
  void repaint(bool sidebar_unchanged) override;
  void redraw() override;

 private:
  Desktop& d_;
  ui::Context<Desktop>& cx_;
};

}  // namespace tarv::app
