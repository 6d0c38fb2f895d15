#pragma once
// "host.key": the service's long-term X25519 secret, standard base64 and a
// line feed, created once with mode 0600 and never rewritten.

#include <filesystem>

#include "tarv/phone/error.hpp"
#include "tarv/remote/key.hpp"

namespace tarv::phone {

inline constexpr const char* kHostKeyFileName = "host.key";

// Reads the key from `folder`, or creates it when the file does not exist.
// Any other failure to read it is an error: a key that exists but cannot be
// read now must not be replaced, or every paired phone would be lost.
Result<remote::Key> load_host_key(const std::filesystem::path& folder);

}  // namespace tarv::phone
