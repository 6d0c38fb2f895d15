/*
 * Exercises in-memory state of the service: an event broadcast with a receiver that falls behind,
 * and the themes, claims and report queue kept by Core. Core gets a null store and a null runtime
 * here, so these parts have to work without either.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/core.hpp"
#include "tarv/server/services.hpp"

namespace tarv::server {
namespace {

TEST(EventBroadcastTest, LaggingReceiverIsToldOnceAndSkipsAhead) {
  auto events = std::make_shared<EventBroadcast>();
  auto receiver = events->subscribe(events);
  int notified = 0;
  events->watch([&] { ++notified; });
  for (int i = 0; i < 130; ++i) events->send(json::Value(i));
  EXPECT_EQ(notified, 130);
  bool lagged = false;
  // The receiver can fall 128 events behind. After 130 sends, events 0 and 1 are gone: the first
  // call returns nothing and reports the lag, and the next one continues at 2.
  EXPECT_FALSE(receiver.next(lagged));
  EXPECT_TRUE(lagged);
  auto first = receiver.next(lagged);
  ASSERT_TRUE(first);
  EXPECT_FALSE(lagged);
  EXPECT_EQ(*first, json::Value(2));
  events->close();
  // Events sent before close() can still be read. These are 3 to 129, 127 in all, and closed() is
  // checked once they are drained.
  for (int i = 0; i < 127; ++i) ASSERT_TRUE(receiver.next(lagged));
  EXPECT_TRUE(receiver.closed());
}

TEST(CoreState, ThemeClaimsAndReports) {
  boost::asio::io_context io;
  boost::asio::thread_pool pool(1);
  Services services;
  struct Pref : Preferences {
    std::optional<std::string> theme;
    std::optional<std::string> terminal_theme() const override { return theme; }
  };
  auto pref = std::make_shared<Pref>();
  // Core shares this object, so changing pref->theme below takes effect at the next call.
  services.preferences = pref;
  Core core("/nonexistent", services, std::nullopt, nullptr, nullptr, io.get_executor(), pool);

  const std::pair<std::optional<std::string>, const char*> prefs[] = {{"light", "paper"},
                                                                      {"black", "black"},
                                                                      {"dark", "graphite"},
                                                                      {"other", "graphite"},
                                                                      {std::nullopt, "graphite"}};
  for (const auto& [value, want] : prefs) {
    pref->theme = value;
    EXPECT_EQ(core.resolved_desktop_theme(), want);
  }
  // "light" is stored as "paper", which is why setting "paper" next changes nothing. "neon" is
  // unknown and refused, so the version rises once. The theme set here then wins over the
  // preference, which is empty by now.
  EXPECT_TRUE(core.set_desktop_theme("light"));
  EXPECT_FALSE(core.set_desktop_theme("paper"));  // the same theme wakes nobody
  EXPECT_FALSE(core.set_desktop_theme("neon"));
  EXPECT_EQ(core.theme_version(), 1u);
  EXPECT_EQ(core.resolved_desktop_theme(), "paper");

  {
    // The claim lasts as long as the returned object. Leaving the block releases it, and the
    // session can be claimed again.
    auto claim = core.try_claim_restart("s1");
    ASSERT_TRUE(claim);
    EXPECT_TRUE(core.is_restarting_session("s1"));
    EXPECT_FALSE(core.try_claim_restart("s1"));
  }
  EXPECT_FALSE(core.is_restarting_session("s1"));
  EXPECT_TRUE(core.try_claim_restart("s1"));

  {
    auto starting = core.try_enter_starting("l1");
    ASSERT_TRUE(starting);
    EXPECT_TRUE(core.is_starting("l1"));
  }
  EXPECT_FALSE(core.is_starting("l1"));

  // Reports "0" up to the limit are pushed, one too many, so the oldest is dropped and "1" comes
  // first.
  for (std::size_t i = 0; i < Core::report_queue_limit + 1; ++i)
    core.push_report(ProgramReportRead{std::to_string(i), std::string("t"), 0});
  auto taken = core.take_reports();
  ASSERT_EQ(taken.size(), Core::report_queue_limit);
  EXPECT_EQ(taken.front().launch_id, "1");
  EXPECT_TRUE(core.take_reports().empty());
  pool.join();
}

}  // namespace
}  // namespace tarv::server
