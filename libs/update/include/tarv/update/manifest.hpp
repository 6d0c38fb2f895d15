#pragma once
// The update feed: "latest.json" names the newest release and one archive
// per platform; "latest.json.sig" is the base64 Ed25519 signature of its
// exact bytes by the release key. Nothing in the manifest is believed
// before that signature has been checked.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/update/error.hpp"

namespace tarv::update {

// One platform's archive.
struct Payload {
  std::string url;     // relative to the manifest's folder
  std::string sha256;  // 64 lowercase hexadecimal characters
  std::uint64_t size = 0;
};
const json::RecordDescriptor& json_record(json::Tag<Payload>);

// The "platforms" object. Unlike a general map, a platform named twice makes
// the whole manifest invalid: which of two archives was meant is unknowable.
struct Platforms {
  json::Map<Payload> entries;
  [[nodiscard]] const Payload* find(std::string_view key) const { return entries.find(key); }
  friend bool operator==(const Platforms&, const Platforms&) = default;
};

struct Manifest {
  std::string version;
  std::string build;
  std::string released_at;
  std::string minimum_glibc;
  std::vector<std::string> notes;
  Platforms platforms;
};
const json::RecordDescriptor& json_record(json::Tag<Manifest>);

// Checks the signature over `manifest` with the base64 public key, then
// parses and checks the manifest. Codes: "update_public_key_invalid",
// "update_signature_invalid", "update_signature_mismatch",
// "update_manifest_invalid", "update_version_invalid".
Result<Manifest> verified(std::string_view manifest, std::string_view signature,
                          std::string_view public_key);

// SHA-256 as 64 lowercase hexadecimal characters.
std::string digest(std::span<const std::uint8_t> bytes);
std::string digest(std::string_view bytes);

// True only when the length equals "size" and the digest equals "sha256"
// character for character.
bool matches(const Payload& payload, std::uint64_t size, std::string_view sha256);
bool matches(const Payload& payload, std::string_view bytes);

// A file's length and SHA-256, read in blocks so an archive is never held
// in memory whole.
struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;
};
Result<FileDigest> digest_file(const std::string& path);

}  // namespace tarv::update

namespace tarv::json {
template <>
Result<void> read_into<update::Platforms>(Source& s, update::Platforms& v);
template <>
void write_from<update::Platforms>(Sink& s, const update::Platforms& v);
}  // namespace tarv::json
