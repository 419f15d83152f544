/*
 * Hashes bytes with libsodium and writes bytes as hexadecimal text; the text overload and
 * sha256_hex both go through the span overload, which sets libsodium up first.
 */
#include "src/crypto/sha256.h"

#include <sodium.h>

#include "src/crypto/sodium_setup.h"

namespace velpra::crypto {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  detail::ensure_sodium();
  // libsodium gets only a pointer to the digest, so its size has to match at compile time.
  static_assert(crypto_hash_sha256_BYTES == std::tuple_size_v<Sha256Digest>);
  Sha256Digest digest;
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

Sha256Digest sha256(std::string_view bytes) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_hex(std::string_view bytes) { return to_hex(sha256(bytes)); }

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High half first: 0xba becomes "b", then "a".
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

}  // namespace velpra::crypto
