#include "tarv/remote/identity.hpp"

#include "bytes_of.hpp"
#include "tarv/remote/base64.hpp"
#include "tarv/remote/labels.hpp"

namespace tarv::remote {

std::string host_id(const PublicKey& host_public) {
  std::vector<std::uint8_t> input;
  append(input, labels::protocol);
  append(input, labels::host_identity);
  append(input, host_public);
  Bytes32 digest = sha256(input);
  return b64url(std::span(digest.data(), 16));
}

Result<Bytes32> relay_proof(const Key& host, const PublicKey& relay_ephemeral, ByteSpan challenge) {
  auto shared = x25519(host.secret(), relay_ephemeral);
  if (!shared) return fail("remote_key_invalid");
  Secret32 key(*shared);
  wipe(shared->data(), shared->size());
  std::vector<std::uint8_t> input;
  append(input, labels::protocol);
  append(input, labels::relay_proof);
  input.insert(input.end(), challenge.begin(), challenge.end());
  return hmac_sha256(key.bytes(), input);
}

}  // namespace tarv::remote
