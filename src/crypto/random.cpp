#include "src/crypto/random.h"

#include <sodium.h>

#include "src/crypto/sodium_setup.h"

namespace velpra::crypto {

void random_bytes(std::span<std::uint8_t> out) {
  // An empty span may have no buffer, and libsodium's argument must not be null.
  if (out.empty()) return;
  detail::ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

}  // namespace velpra::crypto
