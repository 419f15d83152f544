#pragma once
// SipHash-1-3: a keyed 64-bit hash, fast on short inputs. With a random key it makes values that
// cannot be guessed from the input (the device id is made this way from the clock).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velpra::hash {

// A 128-bit SipHash key as its two 64-bit halves.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// The key of 16 bytes: k0 from bytes 0 to 7 and k1 from bytes 8 to 15, each little-endian.
SipKey sip_key_from_bytes(std::span<const std::uint8_t, 16> bytes);

// SipHash-1-3 (one compression round per 8-byte block, three finalisation rounds) of the bytes
// under the key, as the 64-bit number the algorithm's final state gives.
std::uint64_t siphash13(const SipKey& key, std::span<const std::uint8_t> bytes);
std::uint64_t siphash13(const SipKey& key, std::string_view bytes);

// SipHash-1-3 of bytes given in pieces: the value `siphash13` gives for them all at once.
class SipHasher13 {
 public:
  explicit SipHasher13(const SipKey& key);
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  // One 64-bit number as its 8 bytes, least significant first.
  void write_u64_le(std::uint64_t v);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // the bytes of a block not yet full, least significant first
  std::size_t tail_bytes_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace velpra::hash
