#pragma once
// What the service shows of its host key: the host identity in pairing
// offers and pushes, and the proof answering the relay's challenge.

#include <string>

#include "tarv/remote/key.hpp"
#include "tarv/remote/primitives.hpp"

namespace tarv::remote {

// 22 URL-safe base64 characters naming the service to phones and the relay.
std::string host_id(const PublicKey& host_public);

// HMAC over the labels and `challenge`, keyed with the X25519 secret shared
// with the relay's ephemeral key. A low-order relay key is refused
// ("remote_key_invalid").
Result<Bytes32> relay_proof(const Key& host, const PublicKey& relay_ephemeral, ByteSpan challenge);

}  // namespace tarv::remote
