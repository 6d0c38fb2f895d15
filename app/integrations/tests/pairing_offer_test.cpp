// A pairing offer's lifetime: valid until its expiry time or until the
// window's timer said it lapsed, and the time it has left.

#include <gtest/gtest.h>

#include <limits>

#include "integrations/pairing_offer.hpp"

namespace tarv::app::integrations {
namespace {

TEST(PairingOffer, ValidUntilItsTimeOrItsTimer) {
  auto offer = make_pairing_offer({"tarv://pair#abc", 10'000});
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->offer.uri, "tarv://pair#abc");
  EXPECT_TRUE(offer->valid_at(9'999));
  EXPECT_FALSE(offer->valid_at(10'000));
  offer->expired = true;
  EXPECT_FALSE(offer->valid_at(0));
  // A link no QR code holds is no offer.
  EXPECT_FALSE(make_pairing_offer({std::string(8000, 'x'), 10'000}));
}

TEST(PairingOffer, TimeLeft) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t expires;
    std::int64_t now;
    double left;
  };
  const Case cases[] = {{10'000, 4'000, 6'000},
                        {10'000, 10'000, 0},
                        {10'000, 20'000, 0},
                        {max, 0, static_cast<double>(max)},
                        {max, min, 18446744073709551615.0},
                        {min, max, 0}};
  for (const auto& c : cases) {
    auto offer = make_pairing_offer({"tarv://pair#abc", c.expires});
    ASSERT_TRUE(offer);
    EXPECT_DOUBLE_EQ(offer_time_left(*offer, c.now), c.left) << c.expires << " at " << c.now;
  }
  auto lapsed = make_pairing_offer({"tarv://pair#abc", 10'000});
  lapsed->expired = true;
  EXPECT_EQ(offer_time_left(*lapsed, 0), 0);
}

}  // namespace
}  // namespace tarv::app::integrations
