#include "tarv/remote/session_keys.hpp"

#include <algorithm>

#include "bytes_of.hpp"
#include "tarv/remote/labels.hpp"
#include "tarv/remote/primitives.hpp"

namespace tarv::remote {

SessionKeys derive(const PublicKey& host_public, const PublicKey& phone_device,
                   const PublicKey& phone_ephemeral, const PublicKey& host_ephemeral,
                   const Bytes32& ee, const Bytes32& se, const Bytes32& es) {
  std::vector<std::uint8_t> transcript;
  append(transcript, labels::protocol);
  append(transcript, host_public);
  append(transcript, phone_device);
  append(transcript, phone_ephemeral);
  append(transcript, host_ephemeral);
  Bytes32 salt = sha256(transcript);

  std::array<std::uint8_t, 96> ikm{};
  std::copy(ee.begin(), ee.end(), ikm.begin());
  std::copy(se.begin(), se.end(), ikm.begin() + 32);
  std::copy(es.begin(), es.end(), ikm.begin() + 64);
  Secret32 prk(hkdf_extract(salt, ikm));
  wipe(ikm.data(), ikm.size());

  std::vector<std::uint8_t> info(labels::key_schedule.begin(), labels::key_schedule.end());
  auto okm = *hkdf_expand(prk.bytes(), info, 64);
  SessionKeys keys;
  std::copy(okm.begin(), okm.begin() + 32, keys.phone_to_host.bytes().begin());
  std::copy(okm.begin() + 32, okm.end(), keys.host_to_phone.bytes().begin());
  wipe(okm.data(), okm.size());
  return keys;
}

Result<SessionKeys> host_keys(const Key& host, const Key& ephemeral, const PublicKey& phone_device,
                              const PublicKey& phone_ephemeral) {
  auto ee = x25519(ephemeral.secret(), phone_ephemeral);
  auto se = x25519(host.secret(), phone_ephemeral);
  auto es = x25519(ephemeral.secret(), phone_device);
  // Own the secrets so each is wiped however this returns.
  Secret32 ee_s(ee.value_or(Bytes32{})), se_s(se.value_or(Bytes32{})), es_s(es.value_or(Bytes32{}));
  for (auto* s : {&ee, &se, &es}) {
    if (*s) wipe((*s)->data(), (*s)->size());
  }
  if (!ee || !se || !es) return fail("remote_key_invalid");
  return derive(host.public_key(), phone_device, phone_ephemeral, ephemeral.public_key(),
                ee_s.bytes(), se_s.bytes(), es_s.bytes());
}

}  // namespace tarv::remote
