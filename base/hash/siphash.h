#pragma once
// SipHash-1-3: a keyed 64-bit hash, fast on short inputs. With a random key it makes values that
// cannot be guessed from the input (the device id is made this way from the clock).

#include <array>
#include <bit>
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

// SipHash's four words of state and its rounds over whole 8-byte blocks, each taken as a
// little-endian number. Inline, so that a hasher held in a local keeps the state in registers.
#define VELPRA_SIP_INLINE [[gnu::always_inline]] inline
struct SipState {
  std::uint64_t v0, v1, v2, v3;

  VELPRA_SIP_INLINE static constexpr SipState start(const SipKey& key) {
    return {key.k0 ^ 0x736f6d6570736575, key.k1 ^ 0x646f72616e646f6d, key.k0 ^ 0x6c7967656e657261,
            key.k1 ^ 0x7465646279746573};
  }
  VELPRA_SIP_INLINE constexpr void round() {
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
  // One block with one round, as SipHash-1-3 takes each.
  VELPRA_SIP_INLINE constexpr void compress13(std::uint64_t block) {
    v3 ^= block;
    round();
    v0 ^= block;
  }
  // The hash once `last` (the bytes after the last whole block, the length modulo 256 in its top
  // byte) is taken.
  VELPRA_SIP_INLINE constexpr std::uint64_t finish13(std::uint64_t last) const {
    SipState s = *this;
    s.compress13(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  }
};

// SipHash-1-3 of 64-bit numbers fed one at a time, each as its 8 bytes least significant first:
// `finish` gives what `siphash13` gives for those bytes. A number is one round, with no bytes kept
// back, for callers that hash many of them.
class SipWords13 {
 public:
  constexpr explicit SipWords13(const SipKey& key = {}) : s_(SipState::start(key)) {}
  // Picks up a hash whose state and count of words were kept elsewhere in between (two chains
  // that share one counter): only the count modulo 32 (its bytes modulo 256) reaches the hash.
  constexpr SipWords13(const SipState& state, std::uint64_t words) : s_(state), words_(words) {}
  constexpr const SipState& state() const { return s_; }
  constexpr std::uint64_t words() const { return words_; }
  VELPRA_SIP_INLINE constexpr void write(std::uint64_t word) {
    s_.compress13(word);
    ++words_;
  }
  // The length byte is the count of bytes, 8 a number, modulo 256.
  VELPRA_SIP_INLINE constexpr std::uint64_t finish() const { return s_.finish13(words_ << 59); }

 private:
  SipState s_;
  std::uint64_t words_ = 0;
};
#undef VELPRA_SIP_INLINE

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
  SipState s_;
  std::uint64_t tail_ = 0;  // the bytes of a block not yet full, least significant first
  std::size_t tail_bytes_ = 0;
  std::uint64_t length_ = 0;
};

// A key drawn from the system's random source: a map hashed under it cannot be filled with
// colliding texts by whoever chooses them.
SipKey random_sip_key();

// Hashes texts under a key of its own, for maps whose keys come from outside.
struct KeyedTextHash {
  using is_transparent = void;
  SipKey key = random_sip_key();
  std::size_t operator()(std::string_view text) const { return siphash13(key, text); }
};

}  // namespace velpra::hash
