#include "tarv/protocol/phone_link.hpp"

#include <gtest/gtest.h>

#include <string>

#include "read_record.hpp"

namespace tarv::protocol {
namespace {

using testing::read;
using testing::read_error;

TEST(RemoteDevice, MinimalDevice) {
  auto d = read<RemoteDevice>(R"({"device":"D","name":"Phone","paired_ms":10})");
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_FALSE(d->connected || d->can_input || d->push_registered);
  EXPECT_EQ(d->last_seen_ms, std::nullopt);
  EXPECT_EQ(d->push_env, std::nullopt);
  EXPECT_EQ(d->push_error, std::nullopt);
  EXPECT_EQ(json::to_text(*d),
            R"({"device":"D","name":"Phone","paired_ms":10,"connected":false,"can_input":false,"push_registered":false})");
  EXPECT_EQ(read_error<RemoteDevice>(R"({"device":"D","name":"Phone"})"), "missing field `paired_ms`");
}

TEST(RemoteDevicesResult, ObjectAndArrayForms) {
  RemoteDevicesResult r;
  r.devices.push_back(RemoteDevice{"D", "Phone", 10, 20, true, true, true, "sandbox", std::nullopt});
  r.relay = "online";
  const std::string text = json::to_text(r);
  EXPECT_EQ(text, R"({"devices":[{"device":"D","name":"Phone","paired_ms":10,"last_seen_ms":20,"connected":true,)"
                  R"("can_input":true,"push_registered":true,"push_env":"sandbox"}],"relay":"online"})");
  EXPECT_EQ(read<RemoteDevicesResult>(text), r);
  auto array = read<RemoteDevicesResult>(R"([[],"failed","relay unreachable"])");
  ASSERT_TRUE(array) << array.error().text();
  EXPECT_EQ(array->relay, "failed");
  EXPECT_EQ(array->error, "relay unreachable");
}

TEST(RemotePushTest, UnknownStatusStillReads) {
  EXPECT_EQ(read<RemotePushTestResult>(R"({"status":"apns_exploded"})"),
            (RemotePushTestResult{"apns_exploded", std::nullopt}));
  EXPECT_EQ(json::to_text(RemotePushTestParams{}), "{}");
  EXPECT_EQ(json::to_text(RemotePushTestParams{"D"}), R"({"device":"D"})");
}

TEST(RemotePairing, Records) {
  EXPECT_EQ(read<RemoteOffer>(R"({"uri":"tarv://pair?c=1","expires_ms":600000})"),
            (RemoteOffer{"tarv://pair?c=1", 600000}));
  EXPECT_EQ(read<RemotePairingRequest>(R"({"device":"D","name":"Phone"})"), (RemotePairingRequest{"D", "Phone"}));
  EXPECT_EQ(json::to_text(RemotePairAnswerParams{"D", true}), R"({"device":"D","allow":true})");
  EXPECT_EQ(read_error<RemotePairAnswerParams>(R"({"device":"D"})"), "missing field `allow`");
  EXPECT_EQ(read<RemoteAnswered>(R"({"done":true})"), RemoteAnswered{true});
  EXPECT_EQ(json::to_text(RemoteDeviceRef{"D"}), R"({"device":"D"})");
}

TEST(PhoneMethods, ResultsLeaveOutNone) {
  RemoteFileInfo info;
  info.kind = "file";
  info.name = "a.png";
  info.mime = "image/png";
  EXPECT_EQ(json::to_text(info), R"({"kind":"file","name":"a.png","size":0,"modified_ms":0,"mime":"image/png",)"
                                 R"("previewable_image":false,"max_bytes":0})");
  EXPECT_EQ(json::to_text(RemoteImageResult{5, std::nullopt, "tok"}), R"({"received":5,"paste_token":"tok"})");
  EXPECT_EQ(json::to_text(RemotePushRegistered{true, std::nullopt}), R"({"registered":true})");
  EXPECT_EQ(json::to_text(RemoteTunnelOpened{7}), R"({"channel":7})");
  RemoteSidebarResult sidebar;
  sidebar.marks = json::Object{};
  sidebar.now_ms = 99;
  EXPECT_EQ(json::to_text(sidebar), R"({"groups":[],"marks":{},"now_ms":99})");
}

TEST(PhoneMethods, ParamsDefaults) {
  auto chunk = read<RemoteFileReadChunkParams>(R"({"grant_id":"g"})");
  ASSERT_TRUE(chunk) << chunk.error().text();
  EXPECT_EQ(chunk->offset, 0U);
  EXPECT_FALSE(chunk->preview);
  EXPECT_EQ(chunk->length, std::nullopt);
  auto image = read<RemoteImageParams>(R"({"upload":"u"})");
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, (RemoteImageParams{"u", 0, "", false, false}));
  EXPECT_EQ(read_error<RemoteImageParams>("{}"), "missing field `upload`");
  EXPECT_EQ(read_error<RemoteFileResolveParams>(R"({"cwd":"/w"})"), "missing field `path`");
  EXPECT_EQ(read<RemoteFileRef>("{}"), RemoteFileRef{});
  EXPECT_EQ(read_error<RemotePushRegisterParams>(R"({"token":"t"})"), "missing field `enabled`");
  EXPECT_EQ(read_error<RemoteTunnelOpenParams>(R"({"port":70000})"), "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(read_error<RemoteTunnelOpenParams>(R"({"port":5.0})"), "invalid type: floating point `5.0`, expected u16");
}

}  // namespace
}  // namespace tarv::protocol
