// The waiting preference changes: merged by key in first-seen order, taken
// whole for one write, and held while that write is under way.
#include "preferences/preference_queue.hpp"

#include <gtest/gtest.h>

#include "tarv/json/json.hpp"

namespace tarv::app::preferences {
namespace {

json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

std::string text(const json::Object& o) { return json::write(json::Value(o)); }

TEST(PreferenceQueue, MergesByKeyAndSendsOneWriteAtATime) {
  PreferenceQueue q;
  EXPECT_FALSE(q.take()) << "nothing waits";
  q.merge(parsed(R"({"terminal_font_size":14})"));
  q.merge(parsed(R"({"sidebar_width":300})"));
  // A key already waiting keeps its place and takes the newer value.
  q.merge(parsed(R"({"terminal_font_size":15})"));
  // Only objects merge.
  q.merge(parsed("[1]"));
  q.merge(parsed("3"));
  EXPECT_EQ(text(q.waiting()), R"({"terminal_font_size":15,"sidebar_width":300})");

  auto first = q.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(text(*first), R"({"terminal_font_size":15,"sidebar_width":300})");
  EXPECT_TRUE(q.waiting().empty());
  EXPECT_TRUE(q.sending());

  // While the write is under way, changes wait and merge.
  q.merge(parsed(R"({"terminal_font_size":16})"));
  q.merge(parsed(R"({"terminal_font_size":17})"));
  EXPECT_FALSE(q.take());
  q.finished();
  auto second = q.take();
  ASSERT_TRUE(second);
  EXPECT_EQ(text(*second), R"({"terminal_font_size":17})");
}

}  // namespace
}  // namespace tarv::app::preferences
