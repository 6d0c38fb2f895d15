#include "tarv/protocol/phone_link.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "outcome.hpp"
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
  EXPECT_EQ(
      json::to_text(*d),
      R"({"device":"D","name":"Phone","paired_ms":10,"connected":false,"can_input":false,"push_registered":false})");
  EXPECT_EQ(read_error<RemoteDevice>(R"({"device":"D","name":"Phone"})"),
            "missing field `paired_ms`");
}

TEST(RemoteDevicesResult, ObjectAndArrayForms) {
  RemoteDevicesResult r;
  r.devices.push_back(
      RemoteDevice{"D", "Phone", 10, 20, true, true, true, "sandbox", std::nullopt});
  r.relay = "online";
  const std::string text = json::to_text(r);
  EXPECT_EQ(
      text,
      R"({"devices":[{"device":"D","name":"Phone","paired_ms":10,"last_seen_ms":20,"connected":true,)"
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
  EXPECT_EQ(read<RemotePairingRequest>(R"({"device":"D","name":"Phone"})"),
            (RemotePairingRequest{"D", "Phone"}));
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
  EXPECT_EQ(json::to_text(info),
            R"({"kind":"file","name":"a.png","size":0,"modified_ms":0,"mime":"image/png",)"
            R"("previewable_image":false,"max_bytes":0})");
  EXPECT_EQ(json::to_text(RemoteImageResult{5, std::nullopt, "tok"}),
            R"({"received":5,"paste_token":"tok"})");
  EXPECT_EQ(json::to_text(RemotePushRegistered{true, std::nullopt}), R"({"registered":true})");
  EXPECT_EQ(json::to_text(RemoteTunnelOpened{7}), R"({"channel":7})");
  RemoteSidebarResult sidebar;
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
  EXPECT_EQ(read_error<RemoteTunnelOpenParams>(R"({"port":70000})"),
            "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(read_error<RemoteTunnelOpenParams>(R"({"port":5.0})"),
            "invalid type: floating point `5.0`, expected u16");
}

// ---- phone parameter readers, as the service refuses them ----

using testing::check_refusals;

TEST(PhoneParams, FileReaders) {
  check_refusals<RemoteFileRef>({
      {"{}", "ok"},
      {"[]", "ok"},
      {R"(["/w","a.txt","g"])", "ok"},
      {R"(["/w","a.txt","g",1])",
       "invalid_params: invalid length 4, expected fewer elements in array"},
      {R"({"path":1})", "invalid_params: invalid type: integer `1`, expected a string"},
      {"5", "invalid_params: invalid type: integer `5`, expected struct RemoteFileRef"},
  });
  EXPECT_EQ(*read<RemoteFileRef>(R"(["/w","a.txt"])"),
            (RemoteFileRef{"/w", "a.txt", std::nullopt}));
  EXPECT_EQ(*read<RemoteFileRef>("[]"), RemoteFileRef{});

  check_refusals<RemoteFileResolveParams>({
      {R"({"cwd":"/w"})", "path_required"},
      {R"(["/w","a"])", "ok"},
      {R"([null,"a"])", "ok"},
      {"[]",
       "invalid_params: invalid length 1, expected struct RemoteFileResolveParams with 2 elements"},
      {R"(["/w"])",
       "invalid_params: invalid length 1, expected struct RemoteFileResolveParams with 2 elements"},
      {"[1]", "invalid_params: invalid type: integer `1`, expected a string"},
  });
  EXPECT_EQ(*read<RemoteFileResolveParams>(R"([null,"a"])"),
            (RemoteFileResolveParams{std::nullopt, "a"}));

  check_refusals<RemoteFileReadChunkParams>({
      {R"({"cwd":"/w","path":"a"})", "ok"},
      {R"({"path":"a","length":4294967296})",
       "invalid_params: invalid value: integer `4294967296`, expected u32"},
      {R"({"path":"a","offset":-1})", "invalid_params: invalid value: integer `-1`, expected u64"},
      {R"({"path":"a","offset":null})", "invalid_params: invalid type: null, expected u64"},
      {R"({"path":"a","preview":null})", "invalid_params: invalid type: null, expected a boolean"},
      {"[]", "ok"},
      {R"([null,"a",null,5,10,true,7])", "ok"},
      {R"([null,"a",null,5,10,true,7,8])",
       "invalid_params: invalid length 8, expected fewer elements in array"},
  });
  const auto chunk = *read<RemoteFileReadChunkParams>(R"({"cwd":"/w","path":"a"})");
  EXPECT_EQ(chunk.offset, 0U);
  EXPECT_FALSE(chunk.length || chunk.preview || chunk.expected_modified_ms);
}

TEST(PhoneParams, ImageTunnelPushAndDevices) {
  check_refusals<RemoteImageParams>({
      {R"({"upload":"u"})", "ok"},
      {R"({"offset":1})", "upload_required"},
      {R"({"upload":"u","last":null})", "invalid_params: invalid type: null, expected a boolean"},
      {R"({"upload":"u","data":null})", "invalid_params: invalid type: null, expected a string"},
      {R"(["u"])", "ok"},
      {"[]", "invalid_params: invalid length 0, expected struct RemoteImageParams with 5 elements"},
  });
  EXPECT_EQ(*read<RemoteImageParams>(R"({"upload":"u"})"),
            (RemoteImageParams{"u", 0, "", false, false}));

  check_refusals<RemoteTunnelOpenParams>({
      {R"({"port":8080})", "ok"},
      {R"({"port":70000})", "invalid_params: invalid value: integer `70000`, expected u16"},
      {"{}", "port_required"},
      {"[8080]", "ok"},
      {"[]",
       "invalid_params: invalid length 0, expected struct RemoteTunnelOpenParams with 1 element"},
  });
  check_refusals<RemotePushRegisterParams>({
      {R"({"token":"t"})", "enabled_required"},
      {"[false]", "ok"},
      {R"({"enabled":true,"token":"t","env":"sandbox"})", "ok"},
      {"[]",
       "invalid_params: invalid length 0, expected struct RemotePushRegisterParams with 3 "
       "elements"},
  });
  EXPECT_EQ(*read<RemotePushRegisterParams>("[false]"),
            (RemotePushRegisterParams{false, std::nullopt, std::nullopt}));
  check_refusals<RemotePushTestParams>(
      {{"{}", "ok"},
       {"[]", "ok"},
       {R"(["D"])", "ok"},
       {R"(["D",1])", "invalid_params: invalid length 2, expected fewer elements in array"}});
  check_refusals<RemotePairAnswerParams>({
      {"{}", "device_required"},
      {R"({"device":"D"})", "allow_required"},
      {R"(["D"])",
       "invalid_params: invalid length 1, expected struct RemotePairAnswerParams with 2 elements"},
  });
  check_refusals<RemoteDeviceRef>({
      {R"({"Device":"D"})", "device_required"},
      {"[]", "invalid_params: invalid length 0, expected struct RemoteDeviceRef with 1 element"},
  });
}

TEST(PhoneResults, DesktopPositionalReaders) {
  const std::vector<std::pair<std::string, std::string>> devices{
      {R"(["D","Phone",10])", "(read)"},
      {R"(["D","Phone",10,null,true,true,false,"sandbox",null])", "(read)"},
      {R"(["D","Phone"])", "invalid length 2, expected struct RemoteDevice with 9 elements"},
  };
  for (const auto& [text, expected] : devices) {
    const std::string got = read_error<RemoteDevice>(text);
    EXPECT_EQ(got, expected) << text;
  }
  EXPECT_EQ(read_error<RemoteDevicesResult>(R"([[],"off"])"), "(read)");
  EXPECT_EQ(read_error<RemoteDevicesResult>(R"([[]])"),
            "invalid length 1, expected struct RemoteDevicesResult with 3 elements");
  EXPECT_EQ(read_error<RemotePushTestResult>(R"(["ok"])"), "(read)");
  EXPECT_EQ(read_error<RemoteOffer>(R"(["u"])"),
            "invalid length 1, expected struct RemoteOffer with 2 elements");
}

TEST(PhoneResults, LauncherMarksInIdOrder) {
  std::vector<LauncherDefinition> launchers(4);
  launchers[0].id = "zsh";
  launchers[0].mark = "<svg z/>";
  launchers[1].id = "bash";  // no mark: left out
  launchers[2].id = "Codex";
  launchers[2].mark = "<svg C/>";
  launchers[3].id = "claude";
  launchers[3].mark = "<svg c/>";
  RemoteSidebarResult result;
  result.marks = launcher_marks(launchers);
  result.now_ms = -5;
  result.desktop_theme = "paper";
  EXPECT_EQ(
      json::to_text(result),
      R"({"groups":[],"marks":{"Codex":"<svg C/>","claude":"<svg c/>","zsh":"<svg z/>"},"now_ms":-5,)"
      R"("desktop_theme":"paper"})");
  EXPECT_EQ(json::to_text(launcher_marks({})), "{}");
}

TEST(PhoneResults, SizeLimitsByContentType) {
  const std::vector<std::pair<std::string, std::uint64_t>> limits{
      {"video/mp4", 2147483648ULL}, {"VIDEO/MP4", 2147483648ULL}, {"audio/flac", 2147483648ULL},
      {"video", 209715200ULL},      {"image/png", 209715200ULL},  {"", 209715200ULL},
  };
  for (const auto& [mime, limit] : limits)
    EXPECT_EQ(remote_file_max_bytes_for_mime(mime), limit) << mime;
  EXPECT_FALSE(remote_file_previewable_image("image/png", 2097152));
  EXPECT_TRUE(remote_file_previewable_image("image/png", 2097153));
  EXPECT_TRUE(remote_file_previewable_image("image/bmp", 67108864));
  EXPECT_FALSE(remote_file_previewable_image("image/jpeg", 67108865));
  EXPECT_FALSE(remote_file_previewable_image("image/gif", 3000000));
}

template <class T>
void round_trip(const T& record) {
  auto back = read<T>(json::to_text(json::to_value(record)));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, record) << json::to_text(record);
}

TEST(PhoneRecords, RoundTripOfGeneratedValues) {
  std::mt19937_64 rng(9);
  const std::vector<std::string> pool{"", "D", "/w/a b", "名前", "x\ny"};
  const auto text = [&] { return pool[rng() % pool.size()]; };
  const auto maybe = [&]() -> std::optional<std::string> {
    if (rng() % 2) return std::nullopt;
    return text();
  };
  const auto flag = [&] { return rng() % 2 == 0; };
  for (int i = 0; i < 100; ++i) {
    const auto signed_ms = static_cast<std::int64_t>(rng());
    round_trip(
        RemoteDevicesResult{{RemoteDevice{text(), text(), signed_ms,
                                          rng() % 2 ? std::optional(signed_ms) : std::nullopt,
                                          flag(), flag(), flag(), maybe(), maybe()}},
                            text(),
                            maybe()});
    round_trip(RemoteOffer{text(), signed_ms});
    round_trip(RemotePairingRequest{text(), text()});
    round_trip(RemotePushTestResult{text(), maybe()});
    round_trip(RemoteFileRef{maybe(), maybe(), maybe()});
    round_trip(RemoteFileResolveParams{maybe(), text()});
    round_trip(RemoteFileReadChunkParams{
        maybe(), maybe(), maybe(), rng(),
        rng() % 2 ? std::optional(static_cast<std::uint32_t>(rng())) : std::nullopt, flag(),
        rng() % 2 ? std::optional(rng()) : std::nullopt});
    round_trip(RemoteImageParams{text(), rng(), text(), flag(), flag()});
    round_trip(RemoteTunnelOpenParams{static_cast<std::uint16_t>(rng())});
    round_trip(RemotePushRegisterParams{flag(), maybe(), maybe()});
    round_trip(RemotePushTestParams{maybe()});
    round_trip(RemotePairAnswerParams{text(), flag()});
    round_trip(RemoteDeviceRef{text()});
  }
}

}  // namespace
}  // namespace tarv::protocol
