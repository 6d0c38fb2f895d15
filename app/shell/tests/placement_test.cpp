// The window placement file: reading and writing it, noting changes, and
// the opening bounds across a fake display list.

#include "shell/placement.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/tests/temp_dir.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::placement {
namespace {

// Two screens side by side: the second begins at x = 1920, where the first ends, so an x
// coordinate alone tells which one a window is on.
std::vector<ui::Display> displays() {
  return {{1, "DP-1", {0, 0, 1920, 1080}, 1, true}, {2, "HDMI-1", {1920, 0, 2560, 1440}, 1, false}};
}

// 10.5 and 700.25 are exact in binary, so the written text has no rounding digits and the value
// read back compares equal.
TEST(Placement, TheFileReadsBackAndBadFilesReadAsNone) {
  Place p{Mode::Maximized, {10.5f, 20, 1000, 700.25f}, "HDMI-1"};
  auto text = write_place(p);
  EXPECT_EQ(text,
            "{\n  \"state\": \"maximized\",\n  \"bounds\": [\n    10.5,\n    20.0,\n    1000.0,\n"
            "    700.25\n  ],\n  \"display\": \"HDMI-1\"\n}");
  EXPECT_EQ(read_place(text), p);

  struct Case {
    const char* file;
    std::optional<Place> expected;
  };
  // A missing or null display reads as none and unknown keys are ignored, and a plain array holds
  // the same fields by position. Anything else amiss, such as three numbers, an unknown state, a
  // repeated key or trailing text, discards the whole file, so no half-read place comes back.
  const Case cases[] = {
      {R"({"state":"windowed","bounds":[1,2,3,4]})", Place{Mode::Windowed, {1, 2, 3, 4}, {}}},
      {R"({"state":"fullscreen","bounds":[1,2,3,4],"display":null,"extra":[1]})",
       Place{Mode::Fullscreen, {1, 2, 3, 4}, {}}},
      {R"(["windowed",[1,2,3,4],"DP-1"])", Place{Mode::Windowed, {1, 2, 3, 4}, "DP-1"}},
      {R"({"state":"windowed","bounds":[1,2,3]})", std::nullopt},
      {R"({"state":"iconic","bounds":[1,2,3,4]})", std::nullopt},
      {R"({"state":"windowed","bounds":[1,2,3,4],"display":"a","display":"b"})", std::nullopt},
      {R"({"bounds":[1,2,3,4]})", std::nullopt},
      {R"({"state":"windowed","bounds":[1,2,3,null]})", std::nullopt},
      {R"({"state":"windowed","bounds":[1,2,3,4]} x)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_place(c.file), c.expected) << c.file;
}

// A result means there is something to save; none means the place equals the previous one or the
// window has no size yet. Each step below passes on the place noted before it, because a maximized
// window takes its rectangle from there and not from its own bounds.
TEST(Placement, NotingStoresOnlyChanges) {
  const auto screen = displays()[0];
  auto first = note(Mode::Windowed, {100, 100, 800, 600}, screen, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->display, "DP-1");
  // The same bounds again: nothing new. One pixel further: new.
  EXPECT_FALSE(note(Mode::Windowed, {100, 100, 800, 600}, screen, first));
  auto moved = note(Mode::Windowed, {101, 100, 800, 600}, screen, first);
  ASSERT_TRUE(moved);
  // Maximized keeps the windowed rectangle noted before.
  auto maximized = note(Mode::Maximized, {0, 0, 1920, 1080}, screen, moved);
  ASSERT_TRUE(maximized);
  EXPECT_EQ(maximized->state, Mode::Maximized);
  EXPECT_EQ(maximized->bounds, (std::array<float, 4>{101, 100, 800, 600}));
  // The rectangle equals the one kept while maximized, so the changed state alone makes this a new
  // place.
  auto restored = note(Mode::Windowed, {101, 100, 800, 600}, screen, maximized);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->state, Mode::Windowed);
  // No size yet; no display: kept as none.
  EXPECT_FALSE(note(Mode::Windowed, {0, 0, 0, 0}, screen, std::nullopt));
  EXPECT_EQ(note(Mode::Windowed, {1, 1, 500, 400}, std::nullopt, std::nullopt)->display,
            std::nullopt);
}

// A saved place names its display, while the opening carries the display's id: "HDMI-1" becomes 2.
// When no display is named or the named one is gone, the id stays empty and the window is centred
// on the first screen.
TEST(Placement, OpeningBoundsAcrossDisplays) {
  struct Case {
    const char* name;
    std::optional<Place> place;
    Opening expected;
  };
  // Centring halves the free space: 1200 by 800 on 1920 by 1080 gives (1920 - 1200) / 2 = 360 and
  // (1080 - 800) / 2 = 140. On the second screen a width of 1000 gives 1920 + (2560 - 1000) / 2 =
  // 2700. A window partly on its display is shifted instead: from 1500, a width of 1000 would end
  // at 2500, so it moves to 1920 - 1000 = 920. Sizes are cut to the display first, and a width of
  // 200 is raised to 480.
  const Case cases[] = {
      {"no file", std::nullopt, {Mode::Windowed, {360, 140, 1200, 800}, {}}},
      {"no display",
       Place{Mode::Windowed, {5, 5, 1000, 600}, {}},
       {Mode::Windowed, {460, 240, 1000, 600}, {}}},
      {"on the second display",
       Place{Mode::Maximized, {2000, 100, 1000, 600}, "HDMI-1"},
       {Mode::Maximized, {2000, 100, 1000, 600}, 2}},
      {"outside its display",
       Place{Mode::Windowed, {100, 100, 1000, 600}, "HDMI-1"},
       {Mode::Windowed, {2700, 420, 1000, 600}, 2}},
      {"a display that is gone",
       Place{Mode::Windowed, {2000, 100, 1000, 600}, "DP-9"},
       {Mode::Windowed, {460, 240, 1000, 600}, {}}},
      {"too narrow and taller than its display",
       Place{Mode::Windowed, {10, 10, 200, 5000}, "DP-1"},
       {Mode::Windowed, {10, 0, 480, 1080}, 1}},
      {"larger than its display",
       Place{Mode::Windowed, {100, 100, 2400, 1400}, "DP-1"},
       {Mode::Windowed, {0, 0, 1920, 1080}, 1}},
      {"its right side beyond the display",
       Place{Mode::Windowed, {1500, 100, 1000, 600}, "DP-1"},
       {Mode::Windowed, {920, 100, 1000, 600}, 1}},
      {"larger than the display it falls back to",
       Place{Mode::Windowed, {0, 0, 2400, 1400}, "DP-9"},
       {Mode::Windowed, {0, 0, 1920, 1080}, {}}},
      {"within the work area, clear of the panel",
       Place{Mode::Windowed, {0, 0, 2400, 1400}, "eDP-1"},
       {Mode::Windowed, {0, 32, 1600, 968}, 3}},
  };
  auto list = displays();
  // A scaled laptop screen, as its work area: a top panel takes 32 px.
  list.push_back({3, "eDP-1", {0, 32, 1600, 968}, 2, false});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = initial(c.place, list);
    EXPECT_EQ(got.mode, c.expected.mode);
    EXPECT_EQ(got.bounds.x, c.expected.bounds.x);
    EXPECT_EQ(got.bounds.y, c.expected.bounds.y);
    EXPECT_EQ(got.bounds.width, c.expected.bounds.width);
    EXPECT_EQ(got.bounds.height, c.expected.bounds.height);
    EXPECT_EQ(got.display, c.expected.display);
  }
}

// Runs the whole round: a saved file is loaded, turned into opening bounds, applied to the window
// options, and the open window is compared with the file again. x = 2100 lies on the second
// screen, which is how the window comes to report "HDMI-1".
TEST(Placement, AWindowOpensWhereItWasAndItsMovesAreNoted) {
  app::testing::TempDir dir;
  write(dir.path(), Place{Mode::Windowed, {2100, 200, 900, 500}, "HDMI-1"});
  ui::testing::TestApp t(displays());
  ui::WindowOptions o;
  apply(initial(load(dir.path()), t->displays()), o);
  // Opened as the desktop opens it (the harness's own open puts windows at 0, 0).
  ui::testing::TestWindow w(t.app(), t->open_window(o, [](ui::Window&) { return ui::div(); }));
  t.run_until_idle();
  EXPECT_EQ(w.window().bounds().x, 2100);
  ASSERT_TRUE(w.window().display());
  EXPECT_EQ(w.window().display()->name, "HDMI-1");
  // The opened window has to match the file exactly; a shift on opening would be noted as a move
  // and saved, and could add up from start to start.
  auto first = note(w.window(), load(dir.path()));
  EXPECT_FALSE(first);  // nothing moved
  w.window().resize({1000, 600});
  auto resized = note(w.window(), load(dir.path()));
  ASSERT_TRUE(resized);
  write(dir.path(), *resized);
  EXPECT_EQ(load(dir.path())->bounds[2], 1000);
  // A folder that is gone: reported on standard error, nothing written.
  testing::internal::CaptureStderr();
  // The capture has to be running before this call, because write reports its failure on standard
  // error. The last check shows that it does not create the missing folder either.
  write(dir.path() / "gone", Place{});
  EXPECT_TRUE(
      testing::internal::GetCapturedStderr().starts_with("tarv: cannot save window place: "));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
}

}  // namespace
}  // namespace tarv::placement
