#pragma once
// SHA-256 digests (local series ids are made from them) and lower-case hexadecimal text.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velpra::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of the bytes.
Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// The digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The bytes as lower-case hexadecimal, two digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace velpra::crypto
