#include "base/hash/siphash.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace velpra::hash {
namespace {

// Up to 8 bytes, least significant first. An empty input may come with a null pointer, which
// memcpy may not be given even for no bytes.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  if (n == 0) return v;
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

SipHasher13::SipHasher13(const SipKey& key) : s_(SipState::start(key)) {}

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
    s_.compress13(tail_);
    tail_ = 0;
    tail_bytes_ = 0;
  }
  for (; n >= 8; p += 8, n -= 8) s_.compress13(load_le8(p));
  tail_ = load_le(p, n);
  tail_bytes_ = n;
}

void SipHasher13::write(std::string_view bytes) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void SipHasher13::write_u64_le(std::uint64_t v) {
  if (tail_bytes_ == 0) {
    length_ += 8;
    s_.compress13(v);
    return;
  }
  // The number's low bytes complete the pending block; its high bytes stay pending.
  length_ += 8;
  const unsigned shift = static_cast<unsigned>(8 * tail_bytes_);
  s_.compress13(tail_ | v << shift);
  tail_ = v >> (64 - shift);
}

std::uint64_t SipHasher13::finish() const {
  // The last block holds the remaining bytes and, in its top byte, the length modulo 256.
  return s_.finish13(tail_ | length_ << 56);
}

SipKey random_sip_key() {
  std::random_device random;
  const auto half = [&] {
    return (static_cast<std::uint64_t>(random()) << 32) | static_cast<std::uint64_t>(random());
  };
  return {half(), half()};
}

}  // namespace velpra::hash
