/*
 * Plays scripted timelines against an AnswerWatch and checks after each step whether a probe is
 * due and whether the service counts as unresponsive. Times are passed in as plain numbers, so the
 * minute-long script runs without waiting.
 */
#include "shell/answer_watch.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarv::answers {
namespace {

// One step of a scripted run: at `at` ms, what happens, and what the
// watch says afterwards.
enum class Event { Look, Send, Answer, Error, Reset };
// The two flags are the expected state right after the event, asked at the same time at.
struct Step {
  double at;
  Event event;
  bool due;
  bool unresponsive;
};

TEST(AnswerWatch, SaysNotAnsweringOnlyAfterAProbeWaitedTooLongAndClearsOnAnAnswer) {
  // The limits show in neighbouring steps. A probe sent at 0 is still tolerated at 3000 and too
  // late at 3001; after an answer the next is due at 500 but not at 499, counted from the sending.
  // An error at 10 marks the service unresponsive at once, and the new probe at 1010 does not
  // clear that; the answer at 1020 does. Reset drops both the wait and the pace, so a probe is due
  // immediately.
  const std::vector<std::pair<const char*, std::vector<Step>>> scripts = {
      {"answers in time",
       {{0, Event::Look, true, false},
        {0, Event::Send, false, false},
        {2900, Event::Look, false, false},
        {2950, Event::Answer, true, false},
        {3500, Event::Send, false, false}}},
      {"stopped, then going again",
       {{0, Event::Send, false, false},
        {3000, Event::Look, false, false},
        {3001, Event::Look, false, true},
        {65000, Event::Look, false, true},
        {65010, Event::Answer, true, false}}},
      {"an error is not an answer",
       {{0, Event::Send, false, false},
        {10, Event::Error, false, true},
        {1010, Event::Send, false, true},
        {1020, Event::Answer, false, false}}},
      {"probes keep their pace",
       {{0, Event::Send, false, false},
        {10, Event::Answer, false, false},
        {499, Event::Look, false, false},
        {500, Event::Look, true, false}}},
      {"a lost connection forgets the wait",
       {{0, Event::Send, false, false},
        {5000, Event::Look, false, true},
        {5001, Event::Reset, true, false}}},
  };
  for (const auto& [name, steps] : scripts) {
    SCOPED_TRACE(name);
    // A fresh watch per script keeps one timeline's state out of the next.
    AnswerWatch watch;
    for (const auto& s : steps) {
      // Look matches none of these branches: it changes nothing and just asks the two questions
      // below at a later time.
      if (s.event == Event::Send) watch.sent(s.at);
      if (s.event == Event::Answer) watch.returned(true);
      if (s.event == Event::Error) watch.returned(false);
      if (s.event == Event::Reset) watch.reset();
      EXPECT_EQ(watch.probe_due(s.at), s.due) << s.at;
      EXPECT_EQ(watch.unresponsive(s.at), s.unresponsive) << s.at;
    }
  }
}

}  // namespace
}  // namespace tarv::answers
