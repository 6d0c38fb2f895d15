#include "tarv/remote/key.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "tarv/remote/primitives.hpp"

namespace tarv::remote {

Result<void> random_fill(std::uint8_t* out, std::size_t size) {
  // getrandom blocks only until the kernel's pool is first seeded; it is
  // the system's source, and a failure is reported rather than papered over.
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("no system randomness", std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<Key> Key::generate() {
  Secret32 secret;
  if (auto r = random_fill(secret.bytes().data(), secret.bytes().size()); !r) {
    return std::unexpected(r.error());
  }
  return Key(secret.bytes());
}

PublicKey Key::public_key() const { return x25519_base(secret_.bytes()); }

Result<std::array<std::uint8_t, 16>> random() {
  std::array<std::uint8_t, 16> out{};
  if (auto r = random_fill(out.data(), out.size()); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace tarv::remote
