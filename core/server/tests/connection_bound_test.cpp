#include "../src/rpc/connection_bound.hpp"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "tarv/json/json.hpp"

namespace tarv::server {
namespace {

TEST(ConnectionBound, HalfTheDescriptorsWithinItsFloorAndCeiling) {
  struct Case {
    std::uint64_t descriptors;
    std::size_t bound;
  };
  const Case cases[] = {
      {0, least_connections},
      {20, least_connections},
      {64, 32},
      {1024, 512},
      {8192, most_connections},
      {1'048'576, most_connections},
      {UINT64_MAX, most_connections},
  };
  for (const auto& c : cases) EXPECT_EQ(connection_bound(c.descriptors), c.bound) << c.descriptors;
}

TEST(ConnectionBound, TheRefusalIsAnErrorWithoutId) {
  auto parsed = json::parse(connection_refusal(512));
  ASSERT_TRUE(parsed);
  ASSERT_NE(parsed->find("id"), nullptr);
  EXPECT_TRUE(parsed->find("id")->is_null());
  const auto* message = parsed->find("error")->find("message");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->as_string().starts_with("connection_limit: "));
  EXPECT_NE(message->as_string().find("512"), std::string::npos);
}

TEST(ConnectionBound, TheSoftLimitIsRaisedToTheHardOne) {
  raise_descriptor_limit();
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
  EXPECT_EQ(descriptor_limit(),
            limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : std::uint64_t{limit.rlim_cur});
}

}  // namespace
}  // namespace tarv::server
