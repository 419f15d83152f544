/*
 * Gives crypto errors their display text, with a general text as the fallback.
 */
#include "src/crypto/error.h"

namespace velpra::crypto {

std::string display(CryptoError error) {
  switch (error) {
    case CryptoError::InvalidBase64:
      return "invalid base64 text";
  }
  return "crypto failure";
}

}  // namespace velpra::crypto
