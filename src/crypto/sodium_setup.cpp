#include "src/crypto/sodium_setup.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace velpra::crypto::detail {

void ensure_sodium() {
  // A function-local static is initialised exactly once, even when threads race to it.
  static const bool ready = [] {
    if (sodium_init() < 0) {
      std::fputs("libsodium could not be initialised\n", stderr);
      std::abort();
    }
    return true;
  }();
  (void)ready;
}

}  // namespace velpra::crypto::detail
