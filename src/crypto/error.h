#pragma once
// Failures of the crypto module.

#include <string>

namespace velpra::crypto {

enum class CryptoError {
  InvalidBase64,  // text that is not base64 of the expected alphabet and padding
};

// The text shown for the error.
std::string display(CryptoError error);

}  // namespace velpra::crypto
