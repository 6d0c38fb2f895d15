#pragma once
// The sidebar as its own view entity: the window places it from its cache
// until something it shows changes, so a palette keystroke or a menu does
// not build the sidebar again. It renders again when its source (the
// window's root) notifies, except for notifications the source declared
// quiet for it, and every 30 s so relative times and reminder ends move on.

#include <functional>
#include <optional>

#include "tarv/ui/app.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::app::sidebar {

inline constexpr ui::Millis sidebar_refresh_period{30000};

class SidebarView {
 public:
  using Cx = ui::Context<SidebarView>;
  // Draws the sidebar (an empty element once the source is gone).
  using Draw = std::function<ui::Element(ui::Window&)>;
  // Asked once per notification of the source: true takes it as quiet.
  using Quiet = std::function<bool()>;

  template <class Source>
  static ui::Entity<SidebarView> create(ui::App& app, const ui::Entity<Source>& source, Draw draw,
                                        Quiet quiet) {
    return app.new_entity<SidebarView>([&](Cx& cx) {
      SidebarView v;
      v.draw_ = std::move(draw);
      v.source_ =
          cx.observe(source, [quiet = std::move(quiet)](SidebarView&, ui::Entity<Source>&, Cx& cx) {
            if (!quiet || !quiet()) cx.notify();
          });
      auto self = cx.weak_entity();
      v.refresh_.emplace(
          cx.executor(), sidebar_refresh_period,
          [self] { self.update([](SidebarView&, Cx& cx) { cx.notify(); }); }, true);
      return v;
    });
  }

  ui::Element render(ui::Window& window, Cx&) { return draw_ ? draw_(window) : ui::div(); }

 private:
  Draw draw_;
  std::optional<ui::Subscription> source_;
  std::optional<ui::Timer> refresh_;
};

}  // namespace tarv::app::sidebar
