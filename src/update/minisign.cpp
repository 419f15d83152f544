/*
 * Decodes minisign public keys and signature files and verifies data against them with libsodium.
 * The decoders check line structure, prefixes and exact lengths and return nothing on a mismatch,
 * so verify_minisign() works on fixed-size arrays. It then needs two signatures to hold under one
 * key: the first over the data's hash, the second over the first signature and the trusted
 * comment.
 */
#include "src/update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "src/crypto/base64.h"
#include "src/crypto/sodium_setup.h"

namespace velpra::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The bytes of a strict, padded standard base64 text of exactly `size` bytes.
std::optional<std::string> minisign_bytes(std::string_view text, std::size_t size) {
  auto decoded = crypto::base64_decode(text, crypto::Base64Variant::Standard);
  // The exact size is what lets the decoders cut fields at fixed offsets.
  if (!decoded || decoded->size() != size) return std::nullopt;
  return std::move(*decoded);
}

// Copies N bytes without looking at the length of the view, so the caller must pass at least N.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

// The next line without its line feed; false at the end of the text.
bool next_minisign_line(std::string_view& rest, std::string_view& line) {
  // A final line feed adds no extra line, since nothing is left after it: "a\n" is one line. A
  // further blank line does count and makes a signature file invalid.
  if (rest.empty()) return false;
  const auto end = rest.find('\n');
  line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return true;
}

}  // namespace

std::optional<MinisignKey> decode_minisign_key(std::string_view text) {
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key.
  const auto bytes = minisign_bytes(text, 42);
  if (!bytes || bytes->substr(0, 2) != "Ed") return std::nullopt;
  MinisignKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

std::optional<MinisignSignature> decode_minisign_signature(std::string_view text) {
  std::string_view rest = text;
  std::string_view untrusted, signature_line, trusted, global_line;
  if (!next_minisign_line(rest, untrusted) || !next_minisign_line(rest, signature_line) ||
      !next_minisign_line(rest, trusted) || !next_minisign_line(rest, global_line) ||
      !rest.empty()) {
    return std::nullopt;
  }
  // The untrusted comment is checked for its prefix and then dropped, as no signature covers it.
  if (!untrusted.starts_with(kUntrustedPrefix) || !trusted.starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  const auto signature_bytes = minisign_bytes(signature_line, 74);
  const auto global_bytes = minisign_bytes(global_line, 64);
  if (!signature_bytes || !global_bytes) return std::nullopt;
  MinisignSignature out;
  const std::string_view sig(*signature_bytes);
  copy_into(out.algorithm, sig.substr(0, 2));
  copy_into(out.key_id, sig.substr(2, 8));
  copy_into(out.signature, sig.substr(10, 64));
  // Kept without its prefix, because the global signature covers only the text after it.
  out.trusted_comment = std::string(trusted.substr(kTrustedPrefix.size()));
  copy_into(out.global_signature, *global_bytes);
  return out;
}

Blake2b512 blake2b_512(std::string_view data) {
  crypto::detail::ensure_sodium();
  Blake2b512 out{};
  // The null key of length 0 selects plain, unkeyed hashing.
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                     data.size(), nullptr, 0);
  return out;
}

bool verify_minisign(std::string_view data, const MinisignSignature& signature,
                     const MinisignKey& key, MinisignHash hash) {
  // Legacy "Ed" signatures sign the raw data; only the pre-hashed form is accepted.
  if (signature.algorithm != std::array<std::uint8_t, 2>{'E', 'D'}) return false;
  // A different key id ends the check before any hashing is done.
  if (signature.key_id != key.key_id) return false;
  crypto::detail::ensure_sodium();
  const Blake2b512 digest = hash(data);
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                  key.key.data()) != 0) {
    return false;
  }
  // The signed message is the 64 raw signature bytes followed directly by the comment, so a
  // comment of 10 bytes gives 74.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()),
                     signature.signature.size());
  global += signature.trusted_comment;
  return crypto_sign_verify_detached(signature.global_signature.data(),
                                     reinterpret_cast<const unsigned char*>(global.data()),
                                     global.size(), key.key.data()) == 0;
}

}  // namespace velpra::update
