#include "sync/connection.hpp"

#include <gtest/gtest.h>

namespace tarv::app::sync {
namespace {

// Without a client nothing is current and no sync may start.
TEST(Connection, WithoutAClientNothingIsCurrent) {
  Connection c;
  EXPECT_FALSE(c.state().has_value());
  EXPECT_FALSE(c.current(0));
  EXPECT_FALSE(c.begin_sync().has_value());
  EXPECT_FALSE(c.watching());
  client::ConnectionEvent event;
  event.state = client::ConnectionState::Ready;
  EXPECT_TRUE(c.stale(event));
}

// A generation is taken up once; a later one is a reconnection, and each
// starts from an unsynced list without the previous revision or counts.
TEST(Connection, TakingUpAGenerationStartsOver) {
  Connection c;
  EXPECT_EQ(c.take_ready(1), Connection::Ready::First);
  EXPECT_EQ(c.ready(), 1u);
  c.data().revision = 7;
  c.data().synced = true;
  c.data().folder_session_counts.set("/p", 3);
  EXPECT_EQ(c.take_ready(1), Connection::Ready::Already);
  EXPECT_TRUE(c.data().synced);
  EXPECT_EQ(c.take_ready(2), Connection::Ready::Again);
  EXPECT_FALSE(c.data().revision.has_value());
  EXPECT_FALSE(c.data().synced);
  EXPECT_TRUE(c.data().folder_session_counts.empty());
}

// A lost connection keeps the list on screen, unsynced.
TEST(Connection, ALostConnectionKeepsTheList) {
  Connection c;
  c.take_ready(1);
  c.data().sessions.resize(2);
  c.data().synced = true;
  c.lost();
  EXPECT_FALSE(c.data().synced);
  EXPECT_EQ(c.data().sessions.size(), 2u);
  EXPECT_EQ(c.ready(), 1u);
}

// A new generation gets the whole resync budget again.
TEST(Connection, ANewGenerationRenewsTheResyncBudget) {
  Connection c;
  c.take_ready(1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(c.allow_resync(1000.0 + i));
  EXPECT_FALSE(c.allow_resync(1010.0));
  c.take_ready(2);
  EXPECT_TRUE(c.allow_resync(1020.0));
}

}  // namespace
}  // namespace tarv::app::sync
