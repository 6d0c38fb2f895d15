#include "tarv/protocol/disk_full.hpp"

#include <gtest/gtest.h>

namespace tarv::protocol {
namespace {

TEST(DiskFull, TheStoresAndTheSystemsWordsAreKnownWhereverTheyStand) {
  const std::pair<const char*, bool> cases[] = {
      {"store_write_failed: database or disk is full", true},
      {"database or disk is full", true},
      {"write h-abc.exit.json: No space left on device", true},
      {"stop_result_unknown", false},
      {"database is locked", false},
      {"", false},
  };
  for (auto [text, full] : cases) EXPECT_EQ(says_disk_full(text), full) << text;
}

}  // namespace
}  // namespace tarv::protocol
