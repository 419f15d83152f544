#pragma once
// Base64 in the alphabets and padding forms that outside formats use: URL-safe without padding
// (gist slugs), standard without padding (catalog-site tokens), standard with padding
// (signature files).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "src/crypto/error.h"

namespace velpra::crypto {

enum class Base64Variant {
  Standard,          // "+" and "/", padded with "=" to a multiple of four
  StandardUnpadded,  // "+" and "/", no "="
  UrlSafe,           // "-" and "_", padded with "="
  UrlSafeUnpadded,   // "-" and "_", no "="
};

// The bytes encoded in the variant.
std::string base64_encode(std::string_view bytes, Base64Variant variant);
std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Variant variant);

// The bytes of a text in exactly that variant: the whole text, its alphabet only, padding exactly
// as the variant has it, unused bits zero, no white space. Anything else is InvalidBase64.
std::expected<std::string, CryptoError> base64_decode(std::string_view text, Base64Variant variant);

}  // namespace velpra::crypto
