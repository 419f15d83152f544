#include "src/crypto/random.h"

#include <sodium.h>

#include "src/crypto/sodium_setup.h"

namespace velpra::crypto {

void random_bytes(std::span<std::uint8_t> out) {
  detail::ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

}  // namespace velpra::crypto
