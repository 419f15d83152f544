#pragma once
// FNV-1a over 64 bits: a quick, unkeyed hash for identity keys that only need to be equal for
// equal inputs (view identities of routes). Not for anything an outsider may choose to collide.

#include <cstdint>
#include <string_view>

namespace velpra::hash {

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3;

// Continues the hash `state` over the bytes: for each byte, exclusive-or then multiply by the
// prime. From the offset basis this is the standard FNV-1a 64 of the bytes.
constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t state = kFnv1a64OffsetBasis) {
  for (const char c : bytes) {
    state ^= static_cast<unsigned char>(c);
    state *= kFnv1a64Prime;
  }
  return state;
}

// Continues the hash over a text as one field: its UTF-8 bytes, then the byte 0xFF, which never
// occurs in UTF-8, so ("ab", "c") and ("a", "bc") hash apart.
constexpr std::uint64_t fnv1a64_text(std::string_view text,
                                     std::uint64_t state = kFnv1a64OffsetBasis) {
  state = fnv1a64(text, state);
  state ^= 0xFF;
  return state * kFnv1a64Prime;
}

}  // namespace velpra::hash
