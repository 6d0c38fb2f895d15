/*
 * Turns downloaded feed bytes into a checked Manifest and computes the SHA-256 digests that
 * payloads are compared with. verified runs in a fixed order: key, signature, signature over the
 * raw bytes, and JSON parsing after that, so unsigned content does not reach the parser. The
 * digest functions share one lowercase hex form, which the matches functions compare as plain
 * text. The JSON descriptors at the top define the field names of the feed.
 */
#include "tarv/update/manifest.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "tarv/platform/unique_fd.hpp"
#include "tarv/remote/base64.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/update/version.hpp"

namespace tarv::json {

// Reads the platforms map by hand so that a repeated platform name is an error instead of one
// entry silently replacing the other.
template <>
Result<void> read_into<update::Platforms>(Source& s, update::Platforms& v) {
  auto k = s.peek();
  if (!k) return std::unexpected(k.error());
  if (*k != Kind::Object) return std::unexpected(s.fail("invalid type: expected a map"));
  if (auto r = s.enter_object(); !r) return r;
  // Entries from an earlier read must not mix with the new ones or show up as duplicates.
  v.entries.clear();
  for (;;) {
    auto key = s.next_key();
    if (!key) return std::unexpected(key.error());
    // An empty key result marks the end of the object and is the one successful way out of the
    // loop.
    if (!*key) return {};
    std::string name(**key);
    if (v.entries.find(name) != nullptr)
      return std::unexpected(s.fail("duplicate field `" + name + "`"));
    update::Payload p;
    if (auto r = read_into(s, p); !r) return r;
    v.entries.set(std::move(name), std::move(p));
  }
}

template <>
void write_from<update::Platforms>(Sink& s, const update::Platforms& v) {
  write_from(s, v.entries);
}

}  // namespace tarv::json

namespace tarv::update {

const json::RecordDescriptor& json_record(json::Tag<Payload>) {
  static const auto d = json::Record<Payload>("Payload")
                            .field("url", &Payload::url)
                            .field("sha256", &Payload::sha256)
                            .field("size", &Payload::size)
                            .build();
  return d;
}

// The strings are the feed's own field names, so changing one changes the format. Unlike the other
// fields, notes is marked as defaulted.
const json::RecordDescriptor& json_record(json::Tag<Manifest>) {
  static const auto d = json::Record<Manifest>("Manifest")
                            .field("version", &Manifest::version)
                            .field("build", &Manifest::build)
                            .field("released_at", &Manifest::released_at)
                            .field("minimum_glibc", &Manifest::minimum_glibc)
                            .field("notes", &Manifest::notes, json::defaulted)
                            .field("platforms", &Manifest::platforms)
                            .build();
  return d;
}

namespace {

// Runs sodium_init while the program's static objects are set up, ahead of the crypto calls below.
// It returns 1 when the library was already initialised, hence the test for zero or more.
[[maybe_unused]] const bool sodium_ready = sodium_init() >= 0;

// Keys and signatures kept in text files often end in a newline, which is not part of the base64.
// Text made of whitespace alone gives an empty view.
std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(space);
  if (first == s.npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0xa7 becomes "a7".
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

// Returns the manifest once its signature holds under public_key; both the key and the signature
// are base64 text. Failures of the key, the signature and the content carry different codes, so a
// caller can tell them apart.
Result<Manifest> verified(std::string_view manifest, std::string_view signature,
                          std::string_view public_key) {
  auto key = remote::unb64_any(trim(public_key));
  if (!key) return std::unexpected(fail("update_public_key_invalid", key.error()));
  if (key->size() != crypto_sign_PUBLICKEYBYTES)
    return std::unexpected(Error("update_public_key_invalid"));
  // libsodium checks the point only when verifying; a key that is no
  // point on the curve is the key's fault, not the signature's.
  unsigned char curve[crypto_scalarmult_curve25519_BYTES];
  if (crypto_sign_ed25519_pk_to_curve25519(curve, key->data()) != 0)
    return std::unexpected(fail("update_public_key_invalid", "not a valid Ed25519 point"));

  if (!text::is_valid_utf8(signature))
    return std::unexpected(Error("invalid utf-8 sequence in the signature"));
  auto sig = remote::unb64_any(trim(signature));
  if (!sig) return std::unexpected(fail("update_signature_invalid", sig.error()));
  if (sig->size() != crypto_sign_BYTES) return std::unexpected(Error("update_signature_invalid"));

  // The signature covers the exact bytes received, so even a change of whitespace in the JSON
  // breaks it.
  if (crypto_sign_verify_detached(sig->data(),
                                  reinterpret_cast<const unsigned char*>(manifest.data()),
                                  manifest.size(), key->data()) != 0)
    return std::unexpected(fail("update_signature_mismatch", "signature verification failed"));

  auto parsed = json::from_bytes<Manifest>(manifest);
  if (!parsed) return std::unexpected(fail("update_manifest_invalid", parsed.error().text()));
  // A version that passes is three runs of digits joined by dots. run_pipeline relies on this when
  // it uses the version as a folder name, since such text holds no slash and is not "..".
  if (auto v = version(parsed->version); !v) return std::unexpected(v.error());
  return std::move(*parsed);
}

std::string digest(std::span<const std::uint8_t> bytes) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, bytes.data(), bytes.size());
  return hex(out, sizeof out);
}

std::string digest(std::string_view bytes) {
  return digest(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The digest is compared as text, so the manifest has to carry it in lowercase hex, as hex writes
// it.
bool matches(const Payload& payload, std::uint64_t size, std::string_view sha256) {
  return size == payload.size && sha256 == payload.sha256;
}

bool matches(const Payload& payload, std::string_view bytes) {
  return matches(payload, bytes.size(), digest(bytes));
}

// Hashes the file in blocks of 64 KiB, so memory use does not grow with its size. A link as the
// last path component is refused by O_NOFOLLOW.
Result<FileDigest> digest_file(const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::unexpected(platform::last_system_error());
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  FileDigest out;
  unsigned char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before it delivered data; trying again loses nothing.
      if (errno == EINTR) continue;
      return std::unexpected(platform::last_system_error());
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&state, buf, static_cast<std::size_t>(n));
    // The size is counted from the bytes hashed, not taken from file metadata, so size and digest
    // describe the same data.
    out.size += static_cast<std::uint64_t>(n);
  }
  unsigned char sum[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, sum);
  out.sha256 = hex(sum, sizeof sum);
  return out;
}

}  // namespace tarv::update
