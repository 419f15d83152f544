/*
 * Converts between bytes and Base64 text by mapping each variant to libsodium's constant for it.
 * Both encoders end in the span overload, and libsodium is set up before it is first called.
 * Decoding reports every text that libsodium refuses as the same error.
 */
#include "src/crypto/base64.h"

#include <sodium.h>

#include "src/crypto/sodium_setup.h"

namespace velpra::crypto {
namespace {

int sodium_variant(Base64Variant variant) {
  switch (variant) {
    case Base64Variant::Standard:
      return sodium_base64_VARIANT_ORIGINAL;
    case Base64Variant::StandardUnpadded:
      return sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    case Base64Variant::UrlSafe:
      return sodium_base64_VARIANT_URLSAFE;
    case Base64Variant::UrlSafeUnpadded:
      return sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  }
  // Each named variant has returned above, so only a value cast from outside the enumeration gets
  // here.
  return sodium_base64_VARIANT_ORIGINAL;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Variant variant) {
  detail::ensure_sodium();
  const int v = sodium_variant(variant);
  // The length libsodium reports includes the terminating NUL it writes.
  std::string text(sodium_base64_encoded_len(bytes.size(), v), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), v);
  // Drops that NUL: the byte "f" in the standard form is written as five characters, and "Zg=="
  // remains.
  text.pop_back();
  return text;
}

std::string base64_encode(std::string_view bytes, Base64Variant variant) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                       variant);
}

std::expected<std::string, CryptoError> base64_decode(std::string_view text,
                                                      Base64Variant variant) {
  detail::ensure_sodium();
  // Four characters hold three bytes, and the extra three cover a last group that is not full, so
  // "Zg" gets room for three bytes and needs one.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t written = 0;
  // Without an end pointer libsodium fails unless it can use the whole text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &written, nullptr, sodium_variant(variant)) != 0) {
    return std::unexpected(CryptoError::InvalidBase64);
  }
  // The buffer was an upper bound; "Zg==" reserves six bytes and keeps one.
  bytes.resize(written);
  return bytes;
}

}  // namespace velpra::crypto
