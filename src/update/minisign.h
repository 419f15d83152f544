#pragma once
// The minisign formats a release is signed in: the public key line and the four-line signature
// file. Only pre-hashed signatures (BLAKE2b-512 of the data, signed with Ed25519) verify; the
// legacy form that signs the raw data is refused, and so is a signature whose global signature
// over its trusted comment does not hold.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velpra::update {

using KeyId = std::array<std::uint8_t, 8>;
using Blake2b512 = std::array<std::uint8_t, 64>;

struct MinisignKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  std::array<std::uint8_t, 2> algorithm{};  // "ED" pre-hashed, "Ed" legacy
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The public key from its base64 line (56 characters, standard alphabet with padding, nothing
// before or after it): "Ed", the key id, the key. None for anything else.
std::optional<MinisignKey> decode_minisign_key(std::string_view text);

// The signature file: "untrusted comment: …", the signature line, "trusted comment: …", the
// global signature line, each ending in a line feed (the last one may lack it). None for any
// other shape, a line that is not strict base64 of the right length, or text after the fourth
// line.
std::optional<MinisignSignature> decode_minisign_signature(std::string_view text);

// BLAKE2b with a 64-byte output, unkeyed.
Blake2b512 blake2b_512(std::string_view data);

// The hash the verification runs over the data; tests count its calls.
using MinisignHash = Blake2b512 (*)(std::string_view data);

// Whether `data` is signed by `key`: a pre-hashed signature with the key's id, whose Ed25519
// signature holds over the data's BLAKE2b-512 and whose global signature holds over the signature
// followed by the trusted comment. The id and the algorithm are checked before any hashing.
bool verify_minisign(std::string_view data, const MinisignSignature& signature,
                     const MinisignKey& key, MinisignHash hash = &blake2b_512);

}  // namespace velpra::update
