#include "operations/pipeline.hpp"

#include <gtest/gtest.h>

namespace tarv::app {
namespace {

using client::ConnectionState;

TEST(MutationGuard, RefusalsInOrder) {
  EXPECT_EQ(refusal(true, ConnectionState::Ready, true), busy_text);
  EXPECT_EQ(refusal(true, std::nullopt, false), busy_text);
  EXPECT_EQ(refusal(false, std::nullopt, true), not_connected_text);
  EXPECT_EQ(refusal(false, ConnectionState::Connecting, true), not_connected_text);
  EXPECT_EQ(refusal(false, ConnectionState::Ready, false), not_synced_text);
  EXPECT_EQ(refusal(false, ConnectionState::Ready, true), std::nullopt);
}

// An operation that ends by an early return, a moved-from guard or an
// exception never leaves the window refusing later operations.
TEST(MutationGuard, TheFlagClearsWhenTheGuardIsDropped) {
  bool in_flight = false;
  auto start = [&](bool bail) {
    OperationGuard g(in_flight);
    EXPECT_TRUE(in_flight);
    if (bail) return;
    g.release();
    EXPECT_FALSE(in_flight);
  };
  start(true);
  EXPECT_FALSE(in_flight);
  start(false);
  {
    OperationGuard outer;
    {
      OperationGuard inner(in_flight);
      outer = std::move(inner);
    }
    EXPECT_TRUE(in_flight);
  }
  EXPECT_FALSE(in_flight);
  try {
    OperationGuard g(in_flight);
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(in_flight);
}

}  // namespace
}  // namespace tarv::app
