#pragma once
// Randomness from the operating system's secure source, for keys and ids.

#include <cstdint>
#include <span>

namespace velpra::crypto {

// Fills the bytes with random values. Safe from any thread.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace velpra::crypto
