// The terminal view's performance events: their fields in order, with
// milliseconds to a tenth.

#include "terminal/view_timings.hpp"

#include <gtest/gtest.h>

#include "tarv/json/write.hpp"

namespace tarv::app::terminal::timings {
namespace {

using namespace std::chrono_literals;

// 1234567 ns is 1.234567 ms and gives 1.2. 1250 us is 1.25 ms, exactly between two tenths, and has
// to go up to 1.3.
TEST(ViewTimings, MillisecondsToATenth) {
  EXPECT_DOUBLE_EQ(tenths_ms(1234567ns), 1.2);
  EXPECT_DOUBLE_EQ(tenths_ms(1250us), 1.3);  // halves away from zero
  EXPECT_DOUBLE_EQ(tenths_ms(0ns), 0);
  EXPECT_DOUBLE_EQ(tenths_ms(2s), 2000);
}

// The whole JSON text is compared, so the names, the order and the number form of the fields are
// all fixed. Times keep one decimal even when whole, as in 40.0, while byte and line counts have
// none.
TEST(ViewTimings, EventsNameTheRunAndTheirFigures) {
  struct Case {
    json::Value fields;
    const char* text;
  };
  const Case cases[] = {
      {attach("L1", 12340us, 8192), R"({"launch":"L1","ms":12.3,"rebuild_bytes":8192})"},
      {ready("L1", 40ms, 10000, 7500us),
       R"({"launch":"L1","ms":40.0,"rebuild_bytes":10000,"slowest_batch_ms":7.5})"},
      {slow_batch("L2", 17ms, 65536, false),
       R"({"launch":"L2","ms":17.0,"bytes":65536,"visible":false})"},
      {marks(2500us, 10030), R"({"ms":2.5,"lines":10030})"},
      {shown("L3", true, false, 3ms), R"({"launch":"L3","warm":true,"focused":false,"ms":3.0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::write(c.fields), c.text);
}

}  // namespace
}  // namespace tarv::app::terminal::timings
