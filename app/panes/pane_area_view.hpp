#pragma once
// The pane area as its own view entity: the window places it from its
// cache until something it shows changes, so opening the palette or a
// context menu, or a frame the header or the sidebar asked for, does not
// build the cards and bars again. It renders again when its source (the
// window's root) notifies, except for notifications the source declared
// quiet for it; the terminals inside are cached views of their own.

#include <functional>
#include <optional>

#include "tarv/ui/app.hpp"

namespace tarv::app::panes {

class PaneAreaView {
 public:
  using Cx = ui::Context<PaneAreaView>;
  // Draws the pane area (an empty element once the source is gone).
  using Draw = std::function<ui::Element(ui::Window&)>;
  // Asked once per notification of the source: true takes it as quiet.
  using Quiet = std::function<bool()>;

  template <class Source>
  static ui::Entity<PaneAreaView> create(ui::App& app, const ui::Entity<Source>& source, Draw draw,
                                         Quiet quiet) {
    return app.new_entity<PaneAreaView>([&](Cx& cx) {
      PaneAreaView v;
      v.draw_ = std::move(draw);
      v.source_ = cx.observe(
          source, [quiet = std::move(quiet)](PaneAreaView&, ui::Entity<Source>&, Cx& cx) {
            if (!quiet || !quiet()) cx.notify();
          });
      return v;
    });
  }

  ui::Element render(ui::Window& window, Cx&) { return draw_ ? draw_(window) : ui::div(); }

 private:
  Draw draw_;
  std::optional<ui::Subscription> source_;
};

}  // namespace tarv::app::panes
