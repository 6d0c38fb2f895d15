/*
 * Tests when a part view draws again, using a root entity that is both the window's content and
 * the source the part observes. The fixture counts calls of the draw function, so a part served
 * from its cache leaves the count unchanged. Changes reach the part through notifications, marked
 * quiet or not, or through its timer, which the tests drive by advancing the clock.
 */
#include "widgets/part_view.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "tarv/ui/testing.hpp"

namespace tarv::app::widgets {
namespace {

namespace ut = ui::testing;

// A window root that notifies as the desktop does: for what its part (a
// sidebar) shows (loud) or for its other parts only (quiet).
struct Root {
  QuietCount quiet;
  std::optional<ui::Entity<PartView>> sidebar;
  int text = 0;
  ui::Element render(ui::Window&, ui::Context<Root>&) {
    return ui::div().size_full().child(ui::cached_view(*sidebar));
  }
};

// The draw function captures `this`, so a fixture must stay where it was built.
struct Fixture {
  ut::TestApp t;
  ui::Entity<Root> root = t->new_entity<Root>([](ui::Context<Root>&) { return Root{}; });
  int renders = 0;

  Fixture() {
    // Holds the root weakly: the root owns the view and the view owns this function, so a strong
    // handle would close a cycle and keep both alive.
    auto draw = [this, weak = root.downgrade()](ui::Window&) {
      ++renders;
      int shown = 0;
      if (auto r = weak.upgrade()) shown = r->read().text;
      return ui::div().id("sidebar").child(ui::text("n" + std::to_string(shown)));
    };
    // The taker shares its counter with the root's QuietCount, so marks made later through the
    // root are seen here.
    auto view = PartView::create(t.app(), root, draw, root.read().quiet.taker(), ui::Millis(30000));
    // The view can be made only once the root exists, and must be stored before a window renders
    // the root, which dereferences it.
    root.update([&](Root& r, ui::Context<Root>&) { r.sidebar = view; });
  }
  void change(int text, bool quietly) {
    root.update([&](Root& r, ui::Context<Root>& cx) {
      r.text = text;
      if (quietly) r.quiet.mark();
      cx.notify();
    });
  }
};

TEST(PartView, RendersAgainOnlyForLoudNotifications) {
  Fixture f;
  auto w = f.t.open({400, 300}, f.root);
  EXPECT_EQ(w.get("sidebar").text, "n0");
  const int first = f.renders;
  struct Step {
    const char* name;
    std::vector<bool> quiet;  // one notification each, in one update
    bool rendered;
  } steps[] = {
      {"a quiet one keeps the cached sidebar", {true}, false},
      {"a loud one draws it again", {false}, true},
      {"loud then quiet in one go still draws", {false, true}, true},
      {"quiet then loud in one go still draws", {true, false}, true},
      {"two quiet ones keep it", {true, true}, false},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const int before = f.renders;
    // All notifications of a step are sent in one update. For loud then quiet, one mark is
    // pending: one notification uses it up and the other finds zero and draws.
    f.root.update([&](Root& r, ui::Context<Root>& cx) {
      for (bool q : s.quiet) {
        r.text = ++n;
        if (q) r.quiet.mark();
        cx.notify();
      }
    });
    f.t.run_until_idle();
    EXPECT_EQ(f.renders > before, s.rendered);
    // A mark left over would silence a later loud notification, so the count must return to zero
    // after each step.
    EXPECT_EQ(f.root.read().quiet.pending(), 0u);
  }
  EXPECT_GT(f.renders, first);
}

TEST(PartView, RefreshesOnItsPeriodOnTheWindowsClock) {
  Fixture f;
  auto w = f.t.open({400, 300}, f.root);
  // A change the part was not told about (relative times move on this
  // way) shows at its next refresh and not before.
  f.root.update([](Root& r, ui::Context<Root>& cx) {
    r.text = 7;
    // The text is now 7, but the mark keeps the part on its cached picture, so only the timer can
    // reveal it.
    r.quiet.mark();
    cx.notify();
  });
  f.t.run_until_idle();
  // One second short of the 30 s period the old text still stands; the next 1000 ms complete it.
  f.t.advance(ui::Millis(29000));
  f.t.run_until_idle();
  EXPECT_EQ(w.get("sidebar").text, "n0");
  f.t.advance(ui::Millis(1000));
  f.t.run_until_idle();
  EXPECT_EQ(w.get("sidebar").text, "n7");
  // No notification is sent at all this time, so seeing 8 also proves that the timer fires more
  // than once.
  f.root.update([](Root& r, ui::Context<Root>&) { r.text = 8; });
  f.t.advance(ui::Millis(30000));
  f.t.run_until_idle();
  EXPECT_EQ(w.get("sidebar").text, "n8");
}

}  // namespace
}  // namespace tarv::app::widgets
