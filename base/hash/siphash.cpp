#include "base/hash/siphash.h"

#include <bit>

namespace velpra::hash {
namespace {

std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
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
  std::size_t i = 0;
  // Fill the pending block first.
  while (tail_bytes_ != 0 && i < bytes.size()) {
    tail_ |= std::uint64_t{bytes[i++]} << (8 * tail_bytes_);
    if (++tail_bytes_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_bytes_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) compress(load_le(bytes.data() + i, 8));
  for (; i < bytes.size(); ++i) tail_ |= std::uint64_t{bytes[i]} << (8 * tail_bytes_++);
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
  std::uint8_t le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(std::span<const std::uint8_t>(le, 8));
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
