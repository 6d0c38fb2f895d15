#pragma once
// A part of a source entity's picture as a view entity of its own: the
// window places it from its cache until something it shows changes, so a
// palette keystroke or a menu does not build that part again. It renders
// again when its source notifies, except for notifications the source
// marked quiet for it, and, where asked, on a period of its own (relative
// times and reminder ends move on with nothing else changing). The
// sidebar and the pane area are such parts of the window's root.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "tarv/ui/app.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::app::widgets {

class PartView {
 public:
  using Cx = ui::Context<PartView>;
  // Draws the part (an empty element once the source is gone).
  using Draw = std::function<ui::Element(ui::Window&)>;
  // Asked once per notification of the source: true takes it as quiet.
  using Quiet = std::function<bool()>;

  template <class Source>
  static ui::Entity<PartView> create(ui::App& app, const ui::Entity<Source>& source, Draw draw,
                                     Quiet quiet, std::optional<ui::Millis> period = {}) {
    return app.new_entity<PartView>([&](Cx& cx) {
      PartView v;
      v.draw_ = std::move(draw);
      v.source_ =
          cx.observe(source, [quiet = std::move(quiet)](PartView&, ui::Entity<Source>&, Cx& cx) {
            if (!quiet || !quiet()) cx.notify();
          });
      if (period) {
        auto self = cx.weak_entity();
        v.refresh_.emplace(
            cx.executor(), *period, [self] { self.update([](PartView&, Cx& cx) { cx.notify(); }); },
            true);
      }
      return v;
    });
  }

  ui::Element render(ui::Window& window, Cx&) { return draw_ ? draw_(window) : ui::div(); }

 private:
  Draw draw_;
  std::optional<ui::Subscription> source_;
  std::optional<ui::Timer> refresh_;
};

// The notifications a source marks quiet for one part view. Each
// notification reaches the view once, in order; the count tells how many
// of those pending are quiet. A quiet one taken in place of a loud one
// leaves the loud one's turn to notify: the view renders again whenever
// at least one was loud.
class QuietCount {
 public:
  void mark() { ++*pending_; }
  std::uint32_t pending() const { return *pending_; }
  PartView::Quiet taker() const {
    return [pending = pending_] {
      if (*pending == 0) return false;
      --*pending;
      return true;
    };
  }

 private:
  std::shared_ptr<std::uint32_t> pending_ = std::make_shared<std::uint32_t>(0);
};

}  // namespace tarv::app::widgets
