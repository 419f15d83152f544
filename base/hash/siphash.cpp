#include "base/hash/siphash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velpra::hash {
namespace {

// Up to 8 bytes, least significant first.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  }
  return v;
}

std::uint64_t load_le8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

SipKey sip_key_from_bytes(std::span<const std::uint8_t, 16> bytes) {
  return {load_le(bytes.data(), 8), load_le(bytes.data() + 8, 8)};
}

std::uint64_t siphash13(const SipKey& key, std::span<const std::uint8_t> bytes) {
  SipHasher13 h(key);
  h.write(bytes);
  return h.finish();
}

std::uint64_t siphash13(const SipKey& key, std::string_view bytes) {
  return siphash13(key,
                   std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

SipHasher13::SipHasher13(const SipKey& key)
    : v0_(key.k0 ^ 0x736f6d6570736575),
      v1_(key.k1 ^ 0x646f72616e646f6d),
      v2_(key.k0 ^ 0x6c7967656e657261),
      v3_(key.k1 ^ 0x7465646279746573) {}

void SipHasher13::compress(std::uint64_t m) {
  SipState s{v0_, v1_, v2_, v3_};
  s.compress(m);
  v0_ = s.v0;
  v1_ = s.v1;
  v2_ = s.v2;
  v3_ = s.v3;
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  // Fill the pending block first.
  if (tail_bytes_ != 0) {
    const std::size_t take = std::min(n, 8 - tail_bytes_);
    tail_ |= load_le(p, take) << (8 * tail_bytes_);
    tail_bytes_ += take;
    p += take;
    n -= take;
    if (tail_bytes_ < 8) return;
    compress(tail_);
    tail_ = 0;
    tail_bytes_ = 0;
  }
  for (; n >= 8; p += 8, n -= 8) compress(load_le8(p));
  tail_ = load_le(p, n);
  tail_bytes_ = n;
}

void SipHasher13::write(std::string_view bytes) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void SipHasher13::write_u64_le(std::uint64_t v) {
  if (tail_bytes_ == 0) {
    length_ += 8;
    compress(v);
    return;
  }
  // The number's low bytes complete the pending block; its high bytes stay pending.
  length_ += 8;
  const unsigned shift = static_cast<unsigned>(8 * tail_bytes_);
  compress(tail_ | v << shift);
  tail_ = v >> (64 - shift);
}

std::uint64_t SipHasher13::finish() const {
  SipState s{v0_, v1_, v2_, v3_};
  // The last block holds the remaining bytes and, in its top byte, the length modulo 256.
  s.compress(tail_ | length_ << 56);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace velpra::hash
