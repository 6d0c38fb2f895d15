#include "operations/pipeline.hpp"

#include <gtest/gtest.h>

#include "operations/mutation_extras.hpp"

namespace tarv::app {
namespace {

using client::ConnectionState;

// A project's or a launcher's change has the catalogue read again; a
// session's does not.
TEST(OperationPipeline, ProjectAndLauncherRepliesReadTheCatalogueAgain) {
  const struct {
    const char* method;
    bool reload;
  } cases[] = {
      {"workspace.upsert", true}, {"workspace.remove", true}, {"workspace.reorder", true},
      {"launcher.upsert", true},  {"launcher.remove", true},  {"session.archive", false},
      {"session.rename", false},  {"attention.ack", false},   {"settings.update", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(operations::changes_catalogue(c.method), c.reload) << c.method;
}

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

namespace tarv::app {
namespace {

// Every start keeps its first request id for the receipt check and
// withdraws the check's offer; the outcome offers it again only when it is
// not known, and a batch's unknown request becomes the one checked.
TEST(OperationPipeline, StartsKeepTheirRequestIdAndOutcomesDecideTheCheck) {
  OperationPipeline p;
  EXPECT_FALSE(p.receipt_offered());
  EXPECT_EQ(p.refusal(client::ConnectionState::Ready, true), std::nullopt);
  {
    auto t = p.start(3);
    EXPECT_TRUE(p.busy());
    EXPECT_EQ(p.refusal(client::ConnectionState::Ready, true), busy_text);
    ASSERT_EQ(t.request_ids.size(), 3u);
    EXPECT_NE(t.request_ids[0], t.request_ids[1]);
    EXPECT_EQ(p.last_request_id(), t.request_id());
    p.unconfirmed_request(t.request_ids[2]);
    EXPECT_EQ(p.last_request_id(), t.request_ids[2]);
    EXPECT_TRUE(p.receipt_offered());
  }
  EXPECT_FALSE(p.busy());  // the ticket's guard went with it
  auto next = p.start();
  EXPECT_FALSE(p.receipt_offered());
  EXPECT_EQ(next.request_ids.size(), 1u);
  p.arrived();
  EXPECT_FALSE(p.busy());
  p.settle(true);
  EXPECT_TRUE(p.receipt_offered());
  p.settle(false);
  EXPECT_FALSE(p.receipt_offered());
}

}  // namespace
}  // namespace tarv::app
