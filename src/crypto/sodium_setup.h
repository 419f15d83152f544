#pragma once
// Private to the crypto module: libsodium must be set up once before its first use.

namespace velpra::crypto::detail {

// Sets libsodium up on the first call, from whichever thread; later calls return at once.
// A libsodium that cannot be set up leaves no safe randomness, so the program stops.
void ensure_sodium();

}  // namespace velpra::crypto::detail
