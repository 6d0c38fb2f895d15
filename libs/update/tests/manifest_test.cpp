/*
 * Tests the steps that decide whether an update is taken: verified checks key, signature and
 * manifest, is_newer orders versions, matches compares payload bytes, and payload_url keeps
 * downloads beside the manifest. Manifests are written as raw text, because the signature covers
 * exact bytes and some cases need spellings a JSON writer would not produce. Those meant to fail
 * in parsing are signed with a TestKey first, so they get past the signature check.
 */
#include "tarv/update/manifest.hpp"

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "tarv/update/feed.hpp"
#include "tarv/update/version.hpp"

namespace tarv::update {
namespace {

using testing::TestKey;

// The SHA-256 of no bytes at all, which fits the size 0 in manifest_text. The Digest test computes
// it afresh.
constexpr std::string_view kSha =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The version is pasted in without checks, so manifest_text("1.2") is still good JSON and fails on
// its version alone. Text given as extra lands before "notes" and must bring its own comma.
std::string manifest_text(std::string_view version = "1.2.3", std::string_view extra = "") {
  return std::string(R"({"version":")") + std::string(version) +
         R"(","build":"77","released_at":"2026-12-01T00:00:00Z","minimum_glibc":"2.36",)" +
         std::string(extra) +
         R"("notes":["修复"],"platforms":{"linux-x86_64":{"url":"a/b.tar.gz","sha256":")" +
         std::string(kSha) + R"(","size":0}}})";
}

TEST(ManifestVerify, AcceptsTheSignedBytesAndASignatureWithANewline) {
  TestKey key;
  const std::string m = manifest_text();
  // Space around the signature and the key is ignored, so both can be read from files that end in
  // a newline. The manifest gets no such leeway.
  auto got = verified(m, key.sign(m) + "\n", " " + key.public_b64() + "\n");
  ASSERT_TRUE(got) << got.error().chain();
  EXPECT_EQ(got->version, "1.2.3");
  EXPECT_EQ(got->notes, std::vector<std::string>{"修复"});
  const Payload* p = got->platforms.find("linux-x86_64");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->url, "a/b.tar.gz");
  EXPECT_EQ(p->size, 0u);
}

TEST(ManifestVerify, RefusesWithTheFirstFailingCheck) {
  TestKey key;
  // Seed byte 9 instead of the default 7 gives a different key pair.
  TestKey other(9);
  const std::string m = manifest_text();
  // One space after the opening brace changes nothing in the JSON, yet the signature of m no
  // longer fits, because bytes are signed and not values.
  const std::string respaced = manifest_text().insert(1, " ");
  const std::string no_build =
      R"({"version":"1.2.3","released_at":"x","minimum_glibc":"x","platforms":{}})";
  // Differs from no_build only in having a build. It is accepted below with empty notes, so notes
  // may be absent and build may not. The date and the glibc version are just "x" here and pass.
  const std::string no_notes =
      R"({"version":"1.2.3","build":"1","released_at":"x","minimum_glibc":"x","platforms":{}})";
  // The size is pasted in as text, so 1.0 and -1 reach the parser exactly as spelled.
  const auto with_size = [](std::string_view size) {
    return std::string(R"({"version":"1.2.3","build":"1","released_at":"x","minimum_glibc":"x",)") +
           R"("platforms":{"other-key":{"url":"u","sha256":"s","size":)" + std::string(size) +
           "}}}";
  };
  // A 32-byte value that is no point on the curve.
  std::array<unsigned char, 32> bad_point{};
  bad_point.fill(0xff);
  bad_point[31] = 0x7f;
  // This key has the right length, so it must be refused for its value. "AAAA" in the cases below
  // decodes to only 3 bytes and fails on length.
  const std::string bad_point_b64 = testing::b64(bad_point.data(), bad_point.size());
  struct Case {
    std::string name, manifest, signature, key, code;
  };
  // Key cases carry a properly signed manifest, signature cases a good key, and manifest cases a
  // signature that fits, so each code can be traced to one check. A version of "1.2" is reported
  // as a bad version, not as a bad manifest.
  const std::vector<Case> cases = {
      {"key not base64", m, key.sign(m), "!!!!", "update_public_key_invalid"},
      {"key too short", m, key.sign(m), "AAAA", "update_public_key_invalid"},
      {"key not a point", m, key.sign(m), bad_point_b64, "update_public_key_invalid"},
      {"signature not base64", m, "***", key.public_b64(), "update_signature_invalid"},
      {"signature too short", m, "AAAA", key.public_b64(), "update_signature_invalid"},
      {"another key's signature", m, other.sign(m), key.public_b64(), "update_signature_mismatch"},
      {"respaced manifest", respaced, key.sign(m), key.public_b64(), "update_signature_mismatch"},
      {"no build", no_build, key.sign(no_build), key.public_b64(), "update_manifest_invalid"},
      {"trailing text", m + "x", key.sign(m + "x"), key.public_b64(), "update_manifest_invalid"},
      {"size with fraction", with_size("1.0"), key.sign(with_size("1.0")), key.public_b64(),
       "update_manifest_invalid"},
      {"negative size", with_size("-1"), key.sign(with_size("-1")), key.public_b64(),
       "update_manifest_invalid"},
      {"bad version", manifest_text("1.2"), key.sign(manifest_text("1.2")), key.public_b64(),
       "update_version_invalid"},
  };
  for (const auto& c : cases) {
    auto got = verified(c.manifest, c.signature, c.key);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(code_of(got.error()), c.code) << c.name << ": " << got.error().chain();
  }
  auto ok = verified(no_notes, key.sign(no_notes), key.public_b64());
  ASSERT_TRUE(ok) << ok.error().chain();
  EXPECT_TRUE(ok->notes.empty());
}

TEST(ManifestVerify, RefusesARepeatedKeyAndABadPayloadUnderAnyPlatform) {
  TestKey key;
  // The faults are a version given twice, a payload without a size, and platform "a" listed twice.
  // The last two show that entries are checked even under a platform name that means nothing.
  for (
      const std::string& m : {
          std::string(
              R"({"version":"1.2.3","version":"1.2.4","build":"1","released_at":"x","minimum_glibc":"x","platforms":{}})"),
          std::string(
              R"({"version":"1.2.3","build":"1","released_at":"x","minimum_glibc":"x","platforms":{"a":{"url":"u","sha256":"s"}}})"),
          std::string(
              R"({"version":"1.2.3","build":"1","released_at":"x","minimum_glibc":"x","platforms":{"a":{"url":"u","sha256":"s","size":1},"a":{"url":"u","sha256":"s","size":1}}})"),
      }) {
    auto got = verified(m, key.sign(m), key.public_b64());
    ASSERT_FALSE(got) << m;
    EXPECT_EQ(code_of(got.error()), "update_manifest_invalid") << got.error().chain();
  }
}

TEST(ManifestVerify, ASignatureThatIsNotUtf8IsItsOwnErrorWithoutACode) {
  TestKey key;
  const std::string m = manifest_text();
  // The bytes ff and fe never occur in UTF-8. Readable text that is not base64 gets
  // update_signature_invalid instead, as in the cases above.
  auto got = verified(m, "\xff\xfe", key.public_b64());
  ASSERT_FALSE(got);
  EXPECT_FALSE(code_of(got.error()).starts_with("update_"));
}

TEST(Version, ParsesThreeNumbersAndRefusesEveryOtherForm) {
  // Leading zeros are allowed and the number is still decimal, so 01 reads as 1.
  auto v = version("01.2.3");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (Version{1, 2, 3}));
  // A general number reader such as strtol takes "+3" and leading spaces, so parsing has to be
  // stricter than that. Too many digits must be an error too, not a wrapped or clipped number.
  for (std::string_view bad : {"1.2", "1.2.3.4", "1..3", "v1.2.3", " 1.2.3", "1.2.3 ", "", "1.2.-3",
                               "1.2.+3", "1.2.99999999999999999999"}) {
    auto got = version(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(code_of(got.error()), "update_version_invalid") << bad;
  }
  // For a number that is too large, the error also keeps the underlying cause.
  EXPECT_FALSE(version("1.2.99999999999999999999").error().causes.empty());
}

TEST(Version, ComparesNumerically) {
  struct Case {
    std::string_view candidate, current;
    bool newer;
  };
  // As text, 0.1.10 would sort before 0.1.9; compared number by number it is newer. Equal versions
  // are not newer, so the running version is no update to itself.
  for (const auto& c : std::vector<Case>{{"0.2.0", "0.1.10", true},
                                         {"0.1.10", "0.1.10", false},
                                         {"0.1.10", "0.1.9", true},
                                         {"0.1.9", "0.1.10", false},
                                         {"1.0.0", "0.99.99", true},
                                         {"0.1.1", "0.2.0", false}}) {
    auto got = is_newer(c.candidate, c.current);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.newer) << c.candidate << " vs " << c.current;
  }
  // These look at the outer result: an unreadable version on either side is an error, not the
  // answer "not newer".
  EXPECT_FALSE(is_newer("x", "1.2.3"));
  EXPECT_FALSE(is_newer("1.2.3", "x"));
}

TEST(Digest, IsLowercaseSha256AndMatchesNeedsSizeAndExactText) {
  EXPECT_EQ(digest(std::string_view()), kSha);
  const Payload empty{"u", std::string(kSha), 0};
  EXPECT_TRUE(matches(empty, std::string_view()));
  // The same hash in capitals is refused, because the text is compared as it stands.
  Payload upper = empty;
  for (auto& c : upper.sha256) c = static_cast<char>(std::toupper(c));
  EXPECT_FALSE(matches(upper, std::string_view()));
  Payload longer = empty;
  // The hash still fits the empty content, so the size alone must make this fail.
  longer.size = 1;
  EXPECT_FALSE(matches(longer, std::string_view()));

  testing::TempDir dir;
  testing::put(dir.path() / "f", "hello");
  auto file = digest_file((dir.path() / "f").string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size, 5u);
  EXPECT_EQ(file->sha256, digest(std::string_view("hello")));
}

TEST(PayloadUrl, StaysInTheManifestsFolder) {
  const std::string feed = "https://h.example/tarv/updates/latest.json";
  auto ok = updates::payload_url(feed, "0.2.0/tarv-0.2.0.tar.gz");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "https://h.example/tarv/updates/0.2.0/tarv-0.2.0.tar.gz");
  // "a/../../x" goes down one folder and up two, which would end in /tarv/ above the manifest's
  // folder, so looking only at the start of the path is not enough.
  for (std::string_view bad : {"../x.tar.gz", "a/../../x", "/x.tar.gz", "https://evil/x"}) {
    auto got = updates::payload_url(feed, bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().message, "update_payload_url_invalid") << bad;
  }
  // An address without a scheme is blamed on the feed, even though the payload path is fine.
  EXPECT_EQ(updates::payload_url("latest.json", "x").error().message, "update_feed_url_invalid");
}

}  // namespace
}  // namespace tarv::update
