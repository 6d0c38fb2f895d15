// Pairing offers: the URI a phone scans, one-time codes with their expiry,
// and the desktop user's answer to a waiting phone.
#include <gtest/gtest.h>

#include <chrono>

#include "tarv/json/parse.hpp"
#include "tarv/phone/offer.hpp"
#include "tarv/phone/remote.hpp"
#include "tarv/remote/base64.hpp"
#include "tarv/remote/identity.hpp"
#include "temp_dir.hpp"

namespace tarv::phone {
namespace {
using test::TempDir;

// URL-safe base64 without padding, decoded by hand so the test does not
// lean on the encoder it checks.
std::string unb64url(std::string_view text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    auto v = alphabet.find(c);
    EXPECT_NE(v, std::string::npos) << c;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

class PairingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = Remote::create(
        dir_.path(), "wss://relay.example/v1", {},
        Clock{[this] { return now_; }, [] { return std::chrono::steady_clock::now(); }});
    ASSERT_TRUE(r);
    remote_ = *r;
  }
  std::string code_of(const protocol::RemoteOffer& offer) {
    auto object = *json::parse(unb64url(offer.uri.substr(12)));
    return std::string(object.as_object().find("code")->as_string());
  }

  TempDir dir_;
  std::int64_t now_ = 1'700'000'000'000;
  std::shared_ptr<Remote> remote_;
};

TEST_F(PairingTest, OfferUriHoldsTheOfferInOrder) {
  auto offer = remote_->pair_begin();
  ASSERT_TRUE(offer);
  ASSERT_TRUE(offer->uri.starts_with("tarv://pair#"));
  EXPECT_EQ(offer->uri.find_first_of("=+/", 12), std::string::npos);
  EXPECT_EQ(offer->expires_ms, now_ + 600000);

  auto value = json::parse(unb64url(offer->uri.substr(12)));
  ASSERT_TRUE(value);
  const auto& o = value->as_object();
  std::vector<std::string> keys;
  for (const auto& m : o) keys.push_back(m.key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"v", "relay", "host", "hpk", "code", "name", "expires_ms"}));
  EXPECT_EQ(json::write(*o.find("v")), "1");
  EXPECT_EQ(o.find("relay")->as_string(), "wss://relay.example/v1");
  const auto pub = remote_->host_key().public_key();
  EXPECT_EQ(o.find("host")->as_string(), remote::host_id(pub));
  EXPECT_EQ(o.find("hpk")->as_string(), remote::b64(pub));
  EXPECT_EQ(o.find("code")->as_string().size(), 44u);
  EXPECT_EQ(o.find("name")->as_string(), computer_name());
  EXPECT_EQ(json::write(*o.find("expires_ms")), std::to_string(offer->expires_ms));
}

TEST_F(PairingTest, CodeIsTakenOnceWithinTenMinutes) {
  EXPECT_FALSE(remote_->wanted());
  auto first = code_of(*remote_->pair_begin());
  EXPECT_TRUE(remote_->wanted());
  now_ += 60'000;
  auto second = code_of(*remote_->pair_begin());
  EXPECT_NE(first, second);

  now_ += 9 * 60'000 - 60'000;  // 9 minutes after the first
  EXPECT_TRUE(remote_->take_code(first));
  EXPECT_FALSE(remote_->take_code(first));
  EXPECT_FALSE(remote_->take_code("made up"));

  now_ += 60'000 + 60'000 + 1;  // 10 min 1 ms after the second
  EXPECT_FALSE(remote_->take_code(second));
  EXPECT_FALSE(remote_->wanted());
}

TEST(PairingWithoutARelay, NoCodeIsOfferedAndTheLinkSaysWhy) {
  TempDir dir;
  auto remote = Remote::create(dir.path(), "", {});
  ASSERT_TRUE(remote);
  EXPECT_FALSE((*remote)->relay_configured());
  auto offer = (*remote)->pair_begin();
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error().code, "remote_relay_unconfigured");
  EXPECT_FALSE((*remote)->wanted());
  const auto listed = (*remote)->devices();
  EXPECT_EQ(listed.relay, "unconfigured");
  EXPECT_FALSE(listed.error);
}

TEST_F(PairingTest, OfferWakesTheRelayLink) {
  auto& wake = remote_->wake();
  std::thread offer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(remote_->pair_begin());
  });
  EXPECT_TRUE(wake.wait_for(std::chrono::seconds(5)));
  offer.join();
}

TEST_F(PairingTest, AnswerReachesTheWaitingPhoneOnce) {
  auto allowed = remote_->await_answer("d1");
  ASSERT_TRUE(remote_->pair_answer("d1", true));
  EXPECT_TRUE(allowed.get());
  EXPECT_EQ(remote_->pair_answer("d1", true).error().code, "remote_pairing_not_waiting");

  auto refused = remote_->await_answer("d2");
  EXPECT_EQ(remote_->pair_answer("d2", false)->done, true);
  EXPECT_FALSE(refused.get());

  // A second wait for the same phone ends the first as refused.
  auto older = remote_->await_answer("d3");
  auto newer = remote_->await_answer("d3");
  EXPECT_FALSE(older.get());
  remote_->stop_waiting("d3");
  EXPECT_EQ(remote_->pair_answer("d3", true).error().code, "remote_pairing_not_waiting");
}

TEST_F(PairingTest, AnswerAfterTheWaiterLeftIsStillDone) {
  { auto gone = remote_->await_answer("d1"); }
  EXPECT_TRUE(remote_->pair_answer("d1", true));
}

}  // namespace
}  // namespace tarv::phone
