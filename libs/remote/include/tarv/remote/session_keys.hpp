#pragma once
// The key schedule of one phone session: three X25519 secrets bound to the
// transcript of all four public keys, stretched with HKDF-SHA256 into one
// key per direction.

#include "tarv/remote/key.hpp"

namespace tarv::remote {

struct SessionKeys {
  Secret32 phone_to_host;  // opens what the phone sends
  Secret32 host_to_phone;  // seals what the service sends
};

// The service's side. A phone key of low order (all-zero shared secret) is
// refused with "remote_key_invalid".
Result<SessionKeys> host_keys(const Key& host, const Key& ephemeral, const PublicKey& phone_device,
                              const PublicKey& phone_ephemeral);

// The second half of the schedule, from the public keys and the three
// shared secrets ee, se, es.
SessionKeys derive(const PublicKey& host_public, const PublicKey& phone_device,
                   const PublicKey& phone_ephemeral, const PublicKey& host_ephemeral,
                   const Bytes32& ee, const Bytes32& se, const Bytes32& es);

}  // namespace tarv::remote
