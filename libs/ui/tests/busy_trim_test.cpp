// The window hands memory back after a busy spell of frames once the frames
// stop, once a spell: a key's echo or two is no spell, and a quiet window
// never wakes for it.
#include <gtest/gtest.h>

#include "busy_trim.hpp"

namespace tarv::ui {
namespace {

TEST(BusyTrim, HandsMemoryBackOnceAfterABusySpellOfFrames) {
  struct Case {
    const char* name;
    int frames;
    bool waits;  // whether the quiet wait is (re)started by the last frame
    bool trims;  // whether the quiet then hands memory back
  };
  const Case cases[] = {
      {"no frames", 0, false, false},
      {"a few frames of typing", 5, false, false},
      {"one short of a spell", BusyTrim::busy_frames - 1, false, false},
      {"a spell", BusyTrim::busy_frames, true, true},
      {"a long spell", BusyTrim::busy_frames * 50, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusyTrim trim;
    bool waits = false;
    for (int i = 0; i < c.frames; ++i) waits = trim.painted();
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(trim.quiet(), c.trims);
    // The spell is over: a quiet again, or a frame or two after it, is no
    // reason for another.
    EXPECT_FALSE(trim.quiet());
    EXPECT_FALSE(trim.painted());
    EXPECT_FALSE(trim.quiet());
  }
}

}  // namespace
}  // namespace tarv::ui
